#include "langinfo.h"

#include <QLocale>
#include <QRegularExpression>

const InterfaceTexts ru_text = {
    "Золотые часы",
    "Квадратные часы",
    "Двухслойные часы",
    "Вернуть на место",
    "Сохранить положение",
    "Размер циферблата",
    "Включить автозапуск",
    "Выключить автозапуск",
    "Маленький",
    "Средний",
    "Большой",
    "O программе", // begins with a Latin O
    "Выход",
    "Версия:",
    "Автор: Тессали",
    "Закрыть",
};

const InterfaceTexts en_text = {
    "Gold clock",    "Square clock", "Double layer watch", "Return to place",
    "Save position", "Dial size",    "Enable autostart",   "Disable autostart",
    "Small dial",    "Everage dial", "Big dial",           "About",
    "Exit",          "Version:",     "Author: Tessaly",    "Close",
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
