// What the program asks of the toolkit around its start: the toolkit's own texts
// (its open dialog, standard buttons, context menus) in the user's language, and
// none of the settings that the toolkit keeps for its dialogs between runs.
#pragma once

#include <QLocale>

namespace qmk {

// The toolkit's settings of the user and of the system (what its open dialog
// reads at its start and writes at its end: the last folders, the places it
// lists, its columns) go to a folder that no file system holds, so nothing is
// read from the disk or written to it. Before the toolkit starts.
void KeepNoToolkitSettings();

// Installs the toolkit's own translation for the locale, from the toolkit's
// translations folder; false when there is none, and the toolkit's English
// stays. The program's own texts are French whatever the locale, and its
// windows stay laid out left to right. Once the application object exists.
bool LoadToolkitTranslations(const QLocale& locale);

} // namespace qmk
