/*
 * Checks IniFile against files written byte for byte: reads fall back on the defaults passed in
 * when a file, section or key is missing, writes change only the line they touch, and snapshot
 * with restore brings back the exact earlier bytes. It also pins how integers and booleans are
 * parsed and how quoted and empty values are read. Failed or refused writes must throw OrvError
 * naming the file and leave the file as it was. Every slot works in one QTemporaryDir kept for the
 * whole object, so a slot that reuses a file name writes it afresh first.
 */
#include "platform/IniFile.h"
#include "platform/OrvError.h"
#include "tests/common/ReadOnlyFolder.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using orv::OrvError;
using orv::platform::IniFile;

class TestIniFile : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files from one slot or row are still there in the next.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Opening WriteOnly truncates, so each call replaces the whole file.
    static void put(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void missingFileGivesDefaults()
    {
        // The file is never made; every read returns the default passed in.
        IniFile ini(path("absent.ini"));
        QCOMPARE(ini.readString("Database", "ServerIP", "dflt"), QString("dflt"));
        QCOMPARE(ini.readInteger("Database", "LocalServer", 7), 7);
        QCOMPARE(ini.readBool("Database", "ClearAppRegistries", true), true);
        QVERIFY(!ini.sectionExists("Database"));
        QVERIFY(!ini.valueExists("Database", "ServerIP"));
        ini.deleteKey("Database", "ServerIP");
        QVERIFY2(!QFile::exists(path("absent.ini")), "deleting from a missing file must not create it");
    }

    void writesUndoneByteForByte_data()
    {
        QTest::addColumn<QByteArray>("before"); // "<missing>": no file
        QTest::newRow("odd spacing and line ends kept")
            << QByteArray("; by hand\n[Database]\r\nServerIP = 10.0.0.5 \r\n\r\n[Network]\nAdapter=x");
        QTest::newRow("no file: removed again") << QByteArray("<missing>");
    }

    void writesUndoneByteForByte()
    {
        QFETCH(QByteArray, before);
        const QString file = path("undone.ini");
        // The name is shared by both rows, so any file left by the earlier row is removed first.
        QFile::remove(file);
        if (before != "<missing>")
            put(file, before);
        IniFile ini(file);
        // Taken before the writes, from the file's bytes or from its absence.
        const auto snapshot = ini.snapshot();
        ini.writeString("Database", "ServerIP", "10.0.0.5");
        ini.writeString("Database", "LastServerName", "10.0.0.5");
        // Ensures the writes changed something, so restore has work to do.
        QVERIFY(fileBytes(file) != before);
        ini.restore(snapshot);
        // For the missing row, before is the marker itself, so this passes only if restore removed
        // the file again and fileBytes reports it by that marker.
        QCOMPARE(fileBytes(file), before);
    }

    void firstWriteCreatesFile()
    {
        const QString file = path("created.ini");
        IniFile ini(file);
        ini.writeString("Setup", "Export Filename", "C:\\Orvanta\\ORVANTA.TXT");
        // A new file gets the section header, then key=value with no spaces around the equals
        // sign, each line ended by CRLF.
        QCOMPARE(fileBytes(file), QByteArray("[Setup]\r\nExport Filename=C:\\Orvanta\\ORVANTA.TXT\r\n"));
    }

    void keyWithSpacesAndBackslashesRoundTrip()
    {
        const QString file = path("roundtrip.ini");
        IniFile ini(file);
        const QString key = "Export File Name With Spaces";
        // A leading double backslash and a trailing backslash are included, as escaping would show
        // there first.
        const QString value = "\\\\server\\share\\dir\\file name.txt\\";
        ini.writeString("Setup", key, value);
        QCOMPARE(ini.readString("Setup", key, QString()), value);
        // On disk exactly as written, no escaping.
        QVERIFY(fileBytes(file).contains(key.toLatin1() + '=' + value.toLatin1() + "\r\n"));
        // Single-byte text: é is one byte 0xE9.
        ini.writeString("Setup", "Name", QString::fromUtf8("Caf\u00e9"));
        // Written as one Latin-1 byte, not as UTF-8, and read back to the same string.
        QVERIFY(fileBytes(file).contains("Name=Caf\xe9\r\n"));
        QCOMPARE(ini.readString("Setup", "Name", QString()), QString::fromUtf8("Caf\u00e9"));
    }

    void caseInsensitiveSectionsAndKeys()
    {
        const QString file = path("case.ini");
        put(file, "[DataBase]\r\nserverip=10.0.0.5\r\n");
        IniFile ini(file);
        // Section and key lookups ignore case on both sides.
        QCOMPARE(ini.readString("database", "ServerIP", QString()), QString("10.0.0.5"));
        QVERIFY(ini.sectionExists("DATABASE"));
        QVERIFY(ini.valueExists("Database", "SERVERIP"));
        // The key line takes the spelling of the write, ServerIp, while the section header keeps
        // its own, DataBase.
        ini.writeString("DATABASE", "ServerIp", "10.0.0.6");
        // Replaced in place, no second section or key.
        QCOMPARE(fileBytes(file), QByteArray("[DataBase]\r\nServerIp=10.0.0.6\r\n"));
    }

    void otherLinesKept()
    {
        const QString file = path("keep.ini");
        const QByteArray before = "; comment kept\n[Database]\nServerName=Main\n\n[Network]\nAdapter=eth0\n"
                                  "  odd line without equals\n";
        put(file, before);
        IniFile ini(file);
        ini.writeString("Database", "LastServerName", "Main");
        // The new key lands after ServerName and before the blank line, with CRLF although the
        // file uses LF.
        QCOMPARE(fileBytes(file), QByteArray("; comment kept\n[Database]\nServerName=Main\nLastServerName=Main\r\n\n"
                                             "[Network]\nAdapter=eth0\n  odd line without equals\n"));
        ini.deleteKey("Database", "LastServerName");
        // Deleting the added key gives back the original bytes exactly.
        QCOMPARE(fileBytes(file), before);
        ini.deleteKey("Network", "Missing");
        QCOMPARE(fileBytes(file), before);
        ini.writeString("Extra", "Key", "v");
        // An unknown section is appended at the end of the file.
        QCOMPARE(fileBytes(file), before + "[Extra]\r\nKey=v\r\n");
    }

    // Anything that is not a whole 32-bit number gives the default 99. Hexadecimal is 32-bit:
    // 0xFFFFFFFF is all ones, read as -1; 0x000000012 is 18, as leading zeros do not count against
    // the width; 0x100000000 needs 33 bits and is refused.
    void readInteger_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << QByteArray("42") << 42;
        QTest::newRow("negative") << QByteArray("-3") << -3;
        QTest::newRow("blanks around") << QByteArray("  12  ") << 12;
        QTest::newRow("hex") << QByteArray("0x1F") << 31;
        QTest::newRow("hex capital X") << QByteArray("0Xff") << 255;
        QTest::newRow("hex all bits") << QByteArray("0xFFFFFFFF") << -1;
        QTest::newRow("empty") << QByteArray("") << 99;
        QTest::newRow("word") << QByteArray("yes") << 99;
        QTest::newRow("trailing letters") << QByteArray("12abc") << 99;
        QTest::newRow("bare 0x") << QByteArray("0x") << 99;
        QTest::newRow("bad hex") << QByteArray("0xZZ") << 99;
        QTest::newRow("fraction") << QByteArray("1.5") << 99;
        QTest::newRow("too large") << QByteArray("99999999999") << 99;
        // Hexadecimal is digits right after "0x": Qt's own conversion would
        // skip blanks and a second prefix (found by fuzz_inifile).
        QTest::newRow("blank after 0x") << QByteArray("0x 12") << 99;
        QTest::newRow("tab after 0x") << QByteArray("0x\t12") << 99;
        QTest::newRow("second 0x") << QByteArray("0x0x12") << 99;
        QTest::newRow("hex leading zeros") << QByteArray("0x000000012") << 18;
        QTest::newRow("hex beyond 32 bits") << QByteArray("0x100000000") << 99;
        QTest::newRow("plus") << QByteArray("+12") << 12;
        QTest::newRow("minus hex") << QByteArray("-0x12") << 99;
        // Three bytes, 1, NUL and x: the NUL must not end the number early and let 1 pass.
        QTest::newRow("NUL inside") << QByteArray("1\0x", 3) << 99;
        QTest::newRow("NUL inside hex") << QByteArray("0x1\0x", 5) << 99;
        QTest::newRow("sign alone") << QByteArray("-") << 99;
        QTest::newRow("two signs") << QByteArray("+-1") << 99;
        QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
        // Written as a long long and cast, since 2147483648 on its own does not fit in an int.
        QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483648LL);
        QTest::newRow("beyond the largest") << QByteArray("2147483648") << 99;
    }
    void readInteger()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, expected);
        const QString file = path("int.ini");
        put(file, "[S]\r\nK=" + stored + "\r\n");
        QCOMPARE(IniFile(file).readInteger("S", "K", 99), expected);
    }

    // Values are read as readInteger reads them, hex included: zero is false, any other number
    // true, and anything unparsable gives the default.
    void readBool_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        QTest::newRow("0") << QByteArray("0") << true << false;
        QTest::newRow("1") << QByteArray("1") << false << true;
        QTest::newRow("any non-zero") << QByteArray("-7") << false << true;
        QTest::newRow("hex non-zero") << QByteArray("0x10") << false << true;
        QTest::newRow("not a number, default true") << QByteArray("true") << true << true;
        QTest::newRow("not a number, default false") << QByteArray("true") << false << false;
        QTest::newRow("empty keeps default") << QByteArray("") << true << true;
    }
    void readBool()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        const QString file = path("bool.ini");
        put(file, "[Database]\r\nClearAppRegistries=" + stored + "\r\n");
        QCOMPARE(IniFile(file).readBool("Database", "ClearAppRegistries", defaultValue), expected);
    }

    void writeIntegerAndBool()
    {
        const QString file = path("numbers.ini");
        IniFile ini(file);
        ini.writeInteger("Database", "Port", -22007);
        ini.writeBool("Database", "ClearAppRegistries", false);
        ini.writeBool("Database", "LocalServer", true);
        // Integers are written in decimal and booleans as 0 or 1, the keys in the order written.
        QCOMPARE(fileBytes(file), QByteArray("[Database]\r\nPort=-22007\r\nClearAppRegistries=0\r\nLocalServer=1\r\n"));
        QCOMPARE(ini.readInteger("Database", "Port", 0), -22007);
        QCOMPARE(ini.readBool("Database", "ClearAppRegistries", true), false);
    }

    void quotedValueLosesQuotes()
    {
        const QString file = path("quotes.ini");
        // K is quoted at both ends; L has only an opening quote.
        put(file, "[S]\r\nK=\"  spaced  \"\r\nL=\"unbalanced\r\n");
        IniFile ini(file);
        QCOMPARE(ini.readString("S", "K", QString()), QString("  spaced  "));
        // Without a closing quote the value is kept as it stands, quote and all.
        QCOMPARE(ini.readString("S", "L", QString()), QString("\"unbalanced"));
    }

    void emptyValueIsPresent()
    {
        const QString file = path("empty.ini");
        put(file, "[Setup]\r\nExport Filename=\r\n");
        IniFile ini(file);
        QVERIFY(ini.valueExists("Setup", "Export Filename"));
        // An empty value counts as present and is returned as an empty string, not as the default.
        QCOMPARE(ini.readString("Setup", "Export Filename", "dflt"), QString(""));
    }

    void failedWriteNamesTheFile()
    {
        // The folder does not exist, so the write cannot succeed.
        const QString file = m_dir.filePath("no-such-folder/setup.ini");
        IniFile ini(file);
        try {
            ini.writeString("Setup", "Export Filename", "x");
            QFAIL("the write should have failed");
        } catch (const OrvError& e) {
            // The message is exactly the prefix and the path, with nothing after it.
            QCOMPARE(e.message(), "Unable to write to " + file);
        }
    }

    void failedWriteKeepsFile()
    {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("readonly")));
        const QString file = path("readonly/readonly.ini");
        put(file, "[Setup]\r\nA=1\r\n");
        // Owner read only, so an ordinary user cannot write the file.
        QFile::setPermissions(file, QFile::ReadOwner);
        IniFile ini(file);
        // Root ignores the file's permissions (the suite runs as root in CI):
        // there its folder is made read-only as well.
        std::optional<ReadOnlyFolder> readOnly;
        // A successful read-write open means the permission was ignored, so the folder guard is
        // used instead; if it cannot be set up, ORV_SKIP is called with its error.
        if (QFile(file).open(QIODevice::ReadWrite)) {
            readOnly.emplace(path("readonly"));
            if (!readOnly->ready())
                ORV_SKIP(qPrintable(readOnly->error()));
        }
        QVERIFY_THROWS_EXCEPTION(OrvError, ini.writeString("Setup", "B", "2"));
        // The failed write leaves the earlier bytes in place.
        QCOMPARE(fileBytes(file), QByteArray("[Setup]\r\nA=1\r\n"));
    }

    // A value that would make lines of its own (a key nobody wrote, such as
    // the server address a hostile reply once planted) is refused, with
    // nothing written, whether the key is new or there, and the file too.
    void valueWithLineBreakRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown"); // how the message shows it
        QTest::newRow("CR LF and a key") << "10.66.66.66\r\nServerIP=10.66.66.66"
                                         << "10.66.66.66\\r\\nServerIP=10.66.66.66";
        QTest::newRow("LF and a section") << "x\n[Network]"
                                          << "x\\n[Network]";
        QTest::newRow("CR") << "x\ry"
                            << "x\\ry";
        QTest::newRow("NUL") << QString("x") + QChar(0) + "y"
                             << "x\\x00y";
        QTest::newRow("line break at the end") << "ALPHA\n"
                                               << "ALPHA\\n";
    }

    void valueWithLineBreakRefused()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        const QByteArray before = "[Database]\r\nLastServerName=OLD\r\n";
        // LastServerName is already in the file and ServerName is not, so both the replace and the
        // insert paths are tried, each on a freshly written file.
        for (const char* key : {"LastServerName", "ServerName"}) {
            const QString file = path("ORVDS.ini");
            put(file, before);
            IniFile ini(file);
            try {
                ini.writeString("Database", key, value);
                QFAIL("the value should have been refused");
            } catch (const OrvError& e) {
                QVERIFY2(e.message().startsWith("Unable to write to " + file), qPrintable(e.message()));
                // The message must name the key and show the control characters escaped, as in the
                // shown column.
                QVERIFY2(e.message().contains(key) && e.message().contains(shown), qPrintable(e.message()));
            }
            QCOMPARE(fileBytes(file), before);
        }
        const QString missing = path("new.ini");
        // For a file that does not exist, the refusal must not create it.
        QVERIFY_THROWS_EXCEPTION(OrvError, IniFile(missing).writeString("Database", "ServerName", value));
        QVERIFY(!QFile::exists(missing));
    }
};

ORV_TEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
