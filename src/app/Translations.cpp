#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>

#include "common/Translate.h"

namespace flopdex {

bool InstallTranslations(QCoreApplication& app) {
  const QLocale locale;  // the system locale, with LANGUAGE's list of languages
  // Qt's texts first: the program's translation is installed last and so is
  // asked first.
  // A translator found is handed to the application, which owns it from then on.
  auto install = [&app](std::unique_ptr<QTranslator> translator) {
    translator->setParent(&app);
    QCoreApplication::installTranslator(translator.release());
  };
  auto qt = std::make_unique<QTranslator>();
  if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    install(std::move(qt));
  }
  auto own = std::make_unique<QTranslator>();
  const bool found = own->load(locale, QStringLiteral("flopdex"), QStringLiteral("_"), QStringLiteral(":/i18n"));
  if (found) install(std::move(own));
  SetTextTranslator([](const char* context, std::u16string_view text) {
    const QByteArray source = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    return QCoreApplication::translate(context, source.constData()).toStdU16String();
  });
  return found;
}

}  // namespace flopdex
