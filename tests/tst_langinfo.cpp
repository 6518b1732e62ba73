/*
 * Pins which language is taken from a set of environment variables and which interface texts
 * follow from it. Each data row is turned into an environment, passed to system_language, and the
 * optional result goes on to getlang, so one row checks both steps. A separate test walks through
 * the Russian and English text structs themselves and needs no environment.
 */
#include "langinfo/langinfo.h"
#include "test_support.h"

#include <QtTest>

using Variables = QStringList;

class LanginfoTest : public QObject
{
    Q_OBJECT

private slots:
    void language_from_environment_data();
    void language_from_environment();
    void texts_are_complete();
};

void LanginfoTest::language_from_environment_data()
{
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QString>("language"); // empty: no value
    QTest::addColumn<bool>("russian");

    QTest::newRow("ru_RU.UTF-8") << Variables{"LANG=ru_RU.UTF-8"} << "ru_RU" << true;
    QTest::newRow("ru_RU.KOI8-R") << Variables{"LANG=ru_RU.KOI8-R"} << "ru_RU" << true;
    QTest::newRow("ru_UA.UTF-8@euro") << Variables{"LANG=ru_UA.UTF-8@euro"} << "ru_UA" << true;
    // A bare language gains a territory: "ru" becomes "ru_RU" and "uk" becomes "uk_UA".
    QTest::newRow("bare ru") << Variables{"LANG=ru"} << "ru_RU" << true;
    QTest::newRow("bare uk") << Variables{"LANG=uk"} << "uk_UA" << false;
    QTest::newRow("uk_UA") << Variables{"LANG=uk_UA.UTF-8"} << "uk_UA" << false;
    // Found as a language, yet without the Russian texts, while ru_UA gets them. Choosing by the
    // prefix "ru" alone would break this row.
    QTest::newRow("ru_BY") << Variables{"LANG=ru_BY.UTF-8"} << "ru_BY" << false;
    QTest::newRow("be_BY") << Variables{"LANG=be_BY.UTF-8"} << "be_BY" << false;
    QTest::newRow("C") << Variables{"LANG=C"} << "" << false;
    QTest::newRow("C.UTF-8") << Variables{"LANG=C.UTF-8"} << "" << false;
    QTest::newRow("POSIX") << Variables{"LANG=POSIX"} << "" << false;
    QTest::newRow("nothing set") << Variables{} << "" << false;
    QTest::newRow("all empty") << Variables{"LC_ALL=", "LC_CTYPE=", "LANG=", "LANGUAGE="} << ""
                               << false;
    QTest::newRow("not a locale name") << Variables{"LANG=Russian please"} << "" << false;
    QTest::newRow("LC_ALL over LANG")
        << Variables{"LC_ALL=en_US.UTF-8", "LANG=ru_RU.UTF-8"} << "en_US" << false;
    QTest::newRow("empty LC_ALL is skipped")
        << Variables{"LC_ALL=", "LANG=ru_RU.UTF-8"} << "ru_RU" << true;
    // Unlike an empty value, "C" ends the search: LANG is not consulted and there is no language.
    QTest::newRow("C in LC_ALL wins") << Variables{"LC_ALL=C", "LANG=ru_RU.UTF-8"} << "" << false;
    QTest::newRow("LC_CTYPE over LANG")
        << Variables{"LC_CTYPE=ru_UA.UTF-8", "LANG=en_GB.UTF-8"} << "ru_UA" << true;
    QTest::newRow("LC_MESSAGES alone") << Variables{"LC_MESSAGES=ru_RU.UTF-8"} << "" << false;
    QTest::newRow("LANGUAGE list") << Variables{"LANGUAGE=ru_RU:en_US"} << "ru_RU" << true;
    QTest::newRow("LANGUAGE list of bare names") << Variables{"LANGUAGE=ru:en"} << "ru_RU" << true;
    // LANGUAGE counts only when the variables before it give nothing, so "ru" loses to en_US here.
    QTest::newRow("LANGUAGE after LANG")
        << Variables{"LANG=en_US.UTF-8", "LANGUAGE=ru"} << "en_US" << false;
}

void LanginfoTest::language_from_environment()
{
    QFETCH(Variables, variables);
    QFETCH(QString, language);
    QFETCH(bool, russian);

    const std::optional<QString> found = system_language(environment_of(variables));
    QCOMPARE(found.value_or(QString()), language);
    // Compares addresses, not contents: getlang has to return a reference to the shared struct
    // itself.
    QCOMPARE(&getlang(found) == &ru_text, russian);
}

void LanginfoTest::texts_are_complete()
{
    QCOMPARE(text(ru_text.adout), QStringLiteral("O программе"));
    QCOMPARE(text(ru_text.adout).at(0).unicode(), ushort(0x004F)); // a Latin O
    QCOMPARE(text(en_text.everage), QStringLiteral("Everage dial"));

    // Every one of the sixteen texts is there in both languages, and they differ.
    const auto *ru = reinterpret_cast<const char *const *>(&ru_text);
    const auto *en = reinterpret_cast<const char *const *>(&en_text);
    // The loop reads the struct as an array of sixteen pointers. Adding or removing a text stops
    // the build here, a reminder to change the loop bound too.
    static_assert(sizeof(InterfaceTexts) == 16 * sizeof(const char *));
    for (int key = 0; key < 16; ++key) {
        QVERIFY(qstrlen(ru[key]) > 0 && qstrlen(en[key]) > 0);
        QVERIFY2(qstrcmp(ru[key], en[key]) != 0, en[key]);
    }
}

QTEST_APPLESS_MAIN(LanginfoTest)
#include "tst_langinfo.moc"
