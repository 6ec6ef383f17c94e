#pragma once
// The application as the window runs in it. The window speaks Japanese
// throughout: its own strings are Japanese, and Qt's dialogs, standard
// buttons and context menus (the save dialog and its overwrite question,
// Yes and No, the text box's menu) are made so with Qt's Japanese
// catalogue, whatever the user's locale says.

class QApplication;
class QCoreApplication;

namespace rimtext {

// The application title ("Rimtext Ver.1.21b"): the caption of the
// standard error box, as a Windows application's title is.
const char* ApplicationTitle();

// Installs Qt's Japanese catalogue (qtbase_ja) into the application.
// False when the catalogue is not installed (Debian: qt6-translations-l10n).
bool InstallQtJapanese(QCoreApplication& application);

// Names the application, installs the Japanese catalogue and the font
// aliases' substitutes, and sets the icon. No display name is set: Qt
// would append it to every window's caption, and the captions are exactly
// "Rimtext" and "バージョン情報". False when the catalogue is missing.
bool SetUpApplication(QApplication& application);

}  // namespace rimtext
