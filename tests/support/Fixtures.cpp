#include "tests/support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace dvtest {

namespace fixtures_cpp {

// The test program's folder; also before the application object exists
// (fixture paths kept in namespace-scope constants are made before main).
QString PastaDoPrograma() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

}  // namespace fixtures_cpp

QString PastaFixtures() {
  return QDir::cleanPath(QDir(fixtures_cpp::PastaDoPrograma()).filePath(QStringLiteral(DV_FIXTURES_RELATIVO)));
}

QString ProgramaEstacao() { return QDir(fixtures_cpp::PastaDoPrograma()).filePath(QStringLiteral("dv_estacao")); }

}  // namespace dvtest
