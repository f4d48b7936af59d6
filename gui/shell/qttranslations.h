#pragma once

class QCoreApplication;

// Installs Qt's own Russian texts (file dialogs, context menus, standard
// buttons) from Qt's translations folder, as Debian's qt6-translations-l10n
// puts them there. Returns false, and the texts stay English, without them.
bool InstallQtTranslations(QCoreApplication &app);
