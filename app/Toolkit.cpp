#include "app/Toolkit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

namespace qmk {

void KeepNoToolkitSettings() {
    // A folder of the program's resources: the toolkit can neither make it nor
    // write in it, so its settings stay in memory for the run and nothing is
    // found there at the next one. On Linux both formats name the same files.
    const QString nowhere = QStringLiteral(":/no-settings");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, nowhere);
}

bool LoadToolkitTranslations(const QLocale& locale) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // A translation of a right-to-left language would lay out every window so;
    // the program's windows are French.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return QCoreApplication::installTranslator(translator);
}

} // namespace qmk
