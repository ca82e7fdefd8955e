#pragma once
// The window in the user's language. The language comes from the system
// locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); English needs no file.
// Loaded are the program's translation (flopdex_LANG.qm, built from
// translations/flopdex_LANG.ts into the program's resources) and Qt's own
// (qtbase_LANG.qm from the system's Qt translations: the standard buttons
// of the message boxes, the line edits' context menu). The core's texts,
// which are English constants marked with FLOPDEX_TR, are looked up through
// the translator this installs (common/Translate.h).

class QCoreApplication;

namespace flopdex {

// Loads what there is for the system locale into `app` and installs the
// core's translator. Returns whether the program's own translation was found.
bool InstallTranslations(QCoreApplication& app);

}  // namespace flopdex
