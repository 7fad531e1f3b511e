-- Databases, server-wide objects and users of one POS data server.
-- Runs once, as the server's administrator, after the POS tables exist.

CREATE DATABASE IF NOT EXISTS "ORV System Data";
CREATE TABLE IF NOT EXISTS "ORV System Data"."Stations" (
    "Station" INT NOT NULL PRIMARY KEY,
    "Name"    VARCHAR(40) NOT NULL DEFAULT ''
) ENGINE=InnoDB;
INSERT IGNORE INTO "ORV System Data"."Stations" VALUES (1, 'Front counter'), (2, 'Drive-through'), (3, 'Bar');

-- Builds available for installation, looked up by program file name.
CREATE DATABASE IF NOT EXISTS "Install";
CREATE TABLE IF NOT EXISTS "Install"."Installables" (
    "Program Name" VARCHAR(80) NOT NULL,
    "Title"        VARCHAR(80) NOT NULL DEFAULT '',
    "Version"      VARCHAR(20) NOT NULL DEFAULT '',
    "Build Number" INT NOT NULL DEFAULT 0,
    PRIMARY KEY ("Program Name"),
    KEY "By Program Name" ("Program Name"),
    KEY "By Title" ("Title")
) ENGINE=InnoDB;
INSERT IGNORE INTO "Install"."Installables" VALUES
    ('ferromont-export', 'Ferromont Data Export Utility', '2.5', 17),
    ('orvanta-pos', 'Orvanta Order Entry', '7.1', 240);

-- The server's application registry and the procedures that the programs
-- call on the server itself.
CREATE DATABASE IF NOT EXISTS "Server Procedures";
CREATE TABLE IF NOT EXISTS "Server Procedures"."AppRegistry" (
    "Code"       VARCHAR(10) NOT NULL PRIMARY KEY,
    "Registered" DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
) ENGINE=InnoDB;
INSERT IGNORE INTO "Server Procedures"."AppRegistry" ("Code") VALUES ('ORV');

DROP PROCEDURE IF EXISTS "Server Procedures"."UnRegApp";
-- The parameter is not called Code: inside a procedure a parameter would
-- hide the column of the same name and the DELETE would match every row.
CREATE DEFINER = CURRENT_USER PROCEDURE "Server Procedures"."UnRegApp"(IN "AppCode" VARCHAR(10))
    SQL SECURITY DEFINER
    DELETE FROM "Server Procedures"."AppRegistry" WHERE "AppRegistry"."Code" = "AppCode";

-- The program's users, with only the rights it needs.
CREATE USER IF NOT EXISTS 'ORV User'@'%' IDENTIFIED BY 'hobtral';
GRANT SELECT ON "ORV Data".* TO 'ORV User'@'%';
GRANT SELECT ON "ORV Sample".* TO 'ORV User'@'%';
GRANT SELECT ON "ORV System Data".* TO 'ORV User'@'%';
GRANT INSERT, UPDATE ON "ORV Data"."ProgramOptions" TO 'ORV User'@'%';
GRANT INSERT, UPDATE ON "ORV Sample"."ProgramOptions" TO 'ORV User'@'%';

CREATE USER IF NOT EXISTS 'NBoie'@'%' IDENTIFIED BY 'hobtral';
GRANT SELECT ON "Install".* TO 'NBoie'@'%';
GRANT SELECT ON "Server Procedures"."AppRegistry" TO 'NBoie'@'%';
GRANT EXECUTE ON PROCEDURE "Server Procedures"."UnRegApp" TO 'NBoie'@'%';
FLUSH PRIVILEGES;
