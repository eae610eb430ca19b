#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::CalculaICMSItem(bool, bool, bool, int, TDateTime, int, int, int, int, int, int,
                                        const QString&, const QString&, const QString&, db::DataSet&, bool,
                                        const QString&) {}
