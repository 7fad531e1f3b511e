/*
 * Tests adapter selection: the address and MAC text of one adapter, the tab-separated line listed
 * for each adapter, the address chosen from those lines by a saved MAC, and the page state after a
 * line is clicked. Fixed ListAdapterSource lists supply the adapters, except in
 * realSourceHasNoLoopback, which reads the machine's own.
 */
#include "discovery/AdapterSelection.h"
#include "tests/common/TestMain.h"

#include <QTest>

using namespace orv::discovery;
using orv::platform::AdapterInfo;
using orv::platform::IpAddressString;
using orv::platform::ListAdapterSource;

class TestAdapterSelection : public QObject
{
    Q_OBJECT
private slots:
    void formatAddressMask_data();
    void formatAddressMask();
    void macText_data();
    void macText();
    void listsOneLinePerAdapter();
    void unreadableAdaptersListNothing();
    void realSourceHasNoLoopback();
    void getAdapterAddress_data();
    void getAdapterAddress();
    void adapterClick();
};

void TestAdapterSelection::formatAddressMask_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    // The address and mask are joined by "/". A missing mask leaves the address alone, and a
    // missing record gives an empty string.
    QTest::newRow("address and mask") << true << "192.168.1.20"
                                      << "255.255.255.0"
                                      << "192.168.1.20/255.255.255.0";
    QTest::newRow("zero address and mask") << true << "0.0.0.0"
                                           << "0.0.0.0"
                                           << "0.0.0.0/0.0.0.0";
    QTest::newRow("no mask") << true << "10.0.0.5"
                             << ""
                             << "10.0.0.5";
    QTest::newRow("no record") << false << ""
                               << ""
                               << "";
}

void TestAdapterSelection::formatAddressMask()
{
    QFETCH(bool, present);
    QFETCH(QString, address);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    std::optional<IpAddressString> record;
    if (present)
        record = IpAddressString{address, mask};
    QCOMPARE(FormatAddressMask(record), expected);
}

void TestAdapterSelection::macText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // Each byte becomes two upper-case hexadecimal digits joined by "-", so the bytes 0xFF, 0xAB
    // give "FF-AB" and no bytes give "".
    QTest::newRow("six bytes") << QByteArray("\x00\x0C\x29\x3A\x5B\x7C", 6) << "00-0C-29-3A-5B-7C";
    QTest::newRow("high bytes upper case") << QByteArray("\xff\xab", 2) << "FF-AB";
    QTest::newRow("one byte") << QByteArray("\x05", 1) << "05";
    QTest::newRow("none") << QByteArray() << "";
}

void TestAdapterSelection::macText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(orv::discovery::macText(bytes), expected);
}

void TestAdapterSelection::listsOneLinePerAdapter()
{
    // The three adapters cover a full record, a zero address with no MAC bytes, and no address
    // record at all.
    const ListAdapterSource source({
        AdapterInfo{"Intel(R) PRO/1000", IpAddressString{"192.168.1.20", "255.255.255.0"},
                    QByteArray("\x00\x0C\x29\x3A\x5B\x7C", 6)},
        AdapterInfo{"Dial-up", IpAddressString{"0.0.0.0", "0.0.0.0"}, QByteArray()},
        AdapterInfo{"Wi-Fi", std::nullopt, QByteArray("\x01\x02", 2)},
    });
    // Lines are appended after "kept". Empty fields stay between the tabs, as in "Wi-Fi\t\t01-02".
    QStringList lines{"kept"};
    ListNetworkAdapters(lines, source);
    QCOMPARE(lines, QStringList({"kept", "Intel(R) PRO/1000\t192.168.1.20/255.255.255.0\t00-0C-29-3A-5B-7C",
                                 "Dial-up\t0.0.0.0/0.0.0.0\t", "Wi-Fi\t\t01-02"}));
}

void TestAdapterSelection::unreadableAdaptersListNothing()
{
    // With false as the source's second argument, no line is added, not even for its one adapter.
    const ListAdapterSource source({AdapterInfo{"A", std::nullopt, {}}}, false);
    QStringList lines;
    ListNetworkAdapters(lines, source);
    QVERIFY(lines.isEmpty());
}

void TestAdapterSelection::realSourceHasNoLoopback()
{
    QList<AdapterInfo> adapters;
    // The read must succeed, and no adapter may be named "lo" or have an address starting "127.".
    QVERIFY(orv::platform::SystemAdapterSource().readAdapters(adapters));
    for (const AdapterInfo& a : adapters) {
        QVERIFY2(a.description != "lo", qPrintable(a.description));
        if (a.firstAddress)
            QVERIFY2(!a.firstAddress->address.startsWith("127."), qPrintable(a.firstAddress->address));
    }
}

void TestAdapterSelection::getAdapterAddress_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("savedAfter");
    const QString a = "LAN A\t192.168.1.20/255.255.255.0\t00-0C-29-3A-5B-7C";
    const QString b = "LAN B\t10.1.2.3/255.0.0.0\t00-0C-29-00-00-01";
    const QString noMask = "LAN C\t172.16.0.9\t00-0C-29-00-00-02";
    const QString zero = "Dial-up\t0.0.0.0/0.0.0.0\t11-22";
    // With no lines, the result is empty and the saved MAC is kept. With one line, the result is
    // also empty but the saved MAC is cleared.
    QTest::newRow("no line") << QStringList() << "00-0C-29-3A-5B-7C"
                             << ""
                             << "00-0C-29-3A-5B-7C";
    QTest::newRow("one line clears saved") << QStringList{a} << "00-0C-29-3A-5B-7C"
                                           << ""
                                           << "";
    QTest::newRow("two lines, saved in first") << QStringList{a, b} << "00-0C-29-3A-5B-7C"
                                               << "192.168.1.20"
                                               << "00-0C-29-3A-5B-7C";
    QTest::newRow("two lines, saved in second") << QStringList{a, b} << "00-0C-29-00-00-01"
                                                << "10.1.2.3"
                                                << "00-0C-29-00-00-01";
    QTest::newRow("address without mask") << QStringList{a, noMask} << "00-0C-29-00-00-02"
                                          << "172.16.0.9"
                                          << "00-0C-29-00-00-02";
    QTest::newRow("zero address") << QStringList{a, zero} << "11-22"
                                  << "0.0.0.0"
                                  << "11-22";
    QTest::newRow("saved in none: kept") << QStringList{a, b} << "AA-BB"
                                         << ""
                                         << "AA-BB";
    QTest::newRow("nothing saved") << QStringList{a, b} << ""
                                   << ""
                                   << "";
    // "00-0C-29" is found in both lines and the later one's address is returned, so a line matches
    // when its text contains the saved value.
    QTest::newRow("several match: last wins") << QStringList{a, b} << "00-0C-29"
                                              << "10.1.2.3"
                                              << "00-0C-29";
}

void TestAdapterSelection::getAdapterAddress()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, saved);
    QFETCH(QString, expected);
    QFETCH(QString, savedAfter);
    // saved is passed by reference and is checked afterwards for what GetAdapterAddress left in
    // it.
    QCOMPARE(GetAdapterAddress(lines, saved), expected);
    QCOMPARE(saved, savedAfter);
}

void TestAdapterSelection::adapterClick()
{
    QString saved = "OLD";
    // With no line selected, every field is empty, Continue is off and the saved MAC is left as
    // "OLD".
    AdapterPageState none = adapterLineSelected(std::nullopt, saved);
    QCOMPARE(none.name, QString());
    QCOMPARE(none.ip, QString());
    QCOMPARE(none.mac, QString());
    QVERIFY(!none.continueEnabled);
    QCOMPARE(saved, QString("OLD"));

    // A line is split at its tabs into name, address and MAC. Continue turns on and the MAC
    // replaces the saved value.
    AdapterPageState one = adapterLineSelected(QString("LAN A\t192.168.1.20/255.255.255.0\t00-0C-29-3A-5B-7C"), saved);
    QCOMPARE(one.name, QString("LAN A"));
    QCOMPARE(one.ip, QString("192.168.1.20/255.255.255.0"));
    QCOMPARE(one.mac, QString("00-0C-29-3A-5B-7C"));
    QVERIFY(one.continueEnabled);
    QCOMPARE(saved, QString("00-0C-29-3A-5B-7C"));
}

ORV_TEST_GUILESS_MAIN(TestAdapterSelection)
#include "tst_AdapterSelection.moc"
