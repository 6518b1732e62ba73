#include "langinfo.h"

#include <QLocale>
#include <QRegularExpression>

const InterfaceTexts ru_text = {
    "Золотые часы",         // gold_clock
    "Квадратные часы",      // cube_clock
    "Двухслойные часы",     // tolay_clock
    "Вернуть на место",     // return_place
    "Сохранить положение",  // save_coord
    "Размер циферблата",    // clock_size
    "Включить автозапуск",  // auto_on
    "Выключить автозапуск", // auto_off
    "Маленький",            // small
    "Средний",              // everage
    "Большой",              // big
    "O программе",          // adout (begins with a Latin O)
    "Выход",                // exit
    "Версия:",              // version
    "Автор: Тессали",       // author
    "Закрыть",              // close
};

const InterfaceTexts en_text = {
    "Gold clock",         // gold_clock
    "Square clock",       // cube_clock
    "Double layer watch", // tolay_clock
    "Return to place",    // return_place
    "Save position",      // save_coord
    "Dial size",          // clock_size
    "Enable autostart",   // auto_on
    "Disable autostart",  // auto_off
    "Small dial",         // small
    "Everage dial",       // everage
    "Big dial",           // big
    "About",              // adout
    "Exit",               // exit
    "Version:",           // version
    "Author: Tessaly",    // author
    "Close",              // close
};

std::optional<QString> system_language(const EnvironmentLookup &environment)
{
    QString name;
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"}) {
        name = environment(variable).value_or(QString());
        if (qstrcmp(variable, "LANGUAGE") == 0)
            name = name.section(QLatin1Char(':'), 0, 0);
        if (!name.isEmpty())
            break;
    }

    // language[_territory][.encoding][@modifier]
    static const QRegularExpression locale_name(
        QStringLiteral("^([a-z]{2,3})(_[A-Z]{2}|_[0-9]{3})?(\\.[^@]*)?(@.*)?$"));
    const QRegularExpressionMatch match = locale_name.match(name);
    if (!match.hasMatch())
        return std::nullopt; // also "C" and "POSIX"

    const QString language = match.captured(1);
    if (!match.captured(2).isEmpty())
        return language + match.captured(2);

    // A bare language counts with its usual territory: "ru" as "ru_RU", "uk" as "uk_UA".
    const QString completed = QLocale(language).name();
    if (!completed.startsWith(language + QLatin1Char('_')))
        return std::nullopt;
    return completed;
}

const InterfaceTexts &getlang(const std::optional<QString> &language)
{
    if (language == QStringLiteral("ru_RU") || language == QStringLiteral("ru_UA"))
        return ru_text;
    return en_text;
}
