#pragma once
// Qt's own dialogs (print, print preview, page set-up, file dialogs) speak
// the interface's language: Traditional Chinese, from the translations
// that the system's Qt package set installs. Returns false when they are
// missing (the dialogs then stay in English).
bool InstallQtTranslations();
