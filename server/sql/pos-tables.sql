-- Point-of-sale tables of one POS database ("ORV Data" or "ORV Sample").
-- Run after USE of that database; identifiers are in double quotes
-- (ANSI_QUOTES), as the program writes them.
CREATE TABLE IF NOT EXISTS "Product" (
    "Code"        INT NOT NULL PRIMARY KEY,
    "Description" VARCHAR(40) NOT NULL DEFAULT '',
    "Category"    VARCHAR(20) NOT NULL DEFAULT '',
    -- Binary collation: the export groups consecutive rows of the same code
    -- text, so codes that differ only in letter case must not interleave.
    "PLU Code"    VARCHAR(20) COLLATE utf8mb4_bin NOT NULL DEFAULT '',
    "Price"       DECIMAL(19,4) NOT NULL DEFAULT 0,
    KEY "By PLU Code" ("PLU Code")
) ENGINE=InnoDB;

CREATE TABLE IF NOT EXISTS "Order" (
    "Number"       INT NOT NULL PRIMARY KEY,
    "Business Day" DATE NOT NULL,
    "Status"       VARCHAR(10) NOT NULL,
    "Station"      INT NOT NULL DEFAULT 1,
    "Opened"       DATETIME NULL,
    KEY "By Business Day" ("Business Day"),
    KEY "By Status" ("Status", "Business Day")
) ENGINE=InnoDB;

CREATE TABLE IF NOT EXISTS "OrderItems" (
    "Item Number"         INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    "Order Number"        INT NOT NULL,
    "Product"             INT NOT NULL,
    "Portion Size"        INT NOT NULL DEFAULT 0,
    "Multiple Portion"    INT NOT NULL DEFAULT 1,
    "Quantity"            INT NOT NULL DEFAULT 1,
    "Amount"              DECIMAL(19,4) NOT NULL DEFAULT 0,
    "Receipt Description" VARCHAR(40) NOT NULL DEFAULT '',
    KEY "By Order" ("Order Number")
) ENGINE=InnoDB;

CREATE TABLE IF NOT EXISTS "ProgramOptions" (
    "RecordID" INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    "Property" VARCHAR(25) NOT NULL,
    "Value"    VARCHAR(30) NULL,
    UNIQUE KEY "By Property" ("Property")
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS "Audit" (
    "Number"      INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    "Type"        VARCHAR(10) NULL,
    "Table"       VARCHAR(30) NULL,
    "Item ID"     VARCHAR(20) NULL,
    "Description" TEXT NULL,
    "Change Date" DATETIME NULL
) ENGINE=InnoDB;
