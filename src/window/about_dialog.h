#pragma once

#include "langinfo/langinfo.h"

#include <QDialog>

// The program's name, version and author under a small two-layer face.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    AboutDialog(const InterfaceTexts &lang, const QString &base_path);
};
