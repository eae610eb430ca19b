#include "pricing/dmCusto.h"

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Connection.h"

namespace {
namespace dmCusto {

// An operation-type list of a parameter ("1, 2,3"): every element must be
// an integer ("Nem todos os elementos da lista são números inteiros."
// otherwise); blanks and empty elements are left out.
QList<int> ListaTopsCusto(const QString& texto) {
  QStringList linhas;
  for (const QString& item : texto.split(QLatin1Char(','))) {
    const QString t = item.simplified().remove(QLatin1Char(' '));
    if (!t.isEmpty()) linhas << t;
  }
  QList<int> tops;
  if (linhas.isEmpty()) return tops;
  const QString juntos = JuntaListaInteiros(linhas.join(QLatin1Char('\n')), QStringLiteral(","));
  for (const QString& t : juntos.split(QLatin1Char(','), Qt::SkipEmptyParts)) tops << t.trimmed().toInt();
  return tops;
}

}  // namespace dmCusto
}  // namespace

TdmCusto::TdmCusto(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm), avaliador_(new TfrmAvaliador(dm)) {
  setObjectName(QStringLiteral("dmCusto"));
  CarregarParamComerciais();
  custoDec_ = ParamComerciais.CustoDec;

  // The note date that dates costs; a date and time in hour mode.
  campoDataCusto_ = CampoDataCusto();
  if (ParamComerciais.DtpAtuCust == 1 && dm_.ParamLogico(QStringLiteral("CUSTOCOMHORA")) == QLatin1String("S")) {
    campoDataCusto_ = QStringLiteral("HRENTSAI");
    modoHora_ = true;
  }

  // Start of stock control: the date of the note named by INICIOCONTEST.
  const qint64 nuNotaInicio = dm_.ParamInteiro(QStringLiteral("INICIOCONTEST"));
  if (nuNotaInicio != 0) {
    const QVariant dt = dm_.dba.SelectValue(QStringLiteral("SELECT DTNEG FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                            {{QStringLiteral("NUNOTA"), {nuNotaInicio, db::FieldType::Integer}}});
    if (dt.isValid() && !dt.isNull())
      inicioControleEstoque_ = os::DateOf(dt.typeId() == QMetaType::QString
                                              ? os::FromQDateTime(os::ParseIsoDateTime(dt.toString()))
                                              : os::FromQDateTime(dt.toDateTime()));
  }

  topsDespreza_ = dmCusto::ListaTopsCusto(dm_.ParamTexto(QStringLiteral("DESPTOPCUSTO")));
  cusMedSoma_ = dm_.ParamLogico(QStringLiteral("CUSMEDSOMA")) == QLatin1String("S");
  topsCotacao_ = dmCusto::ListaTopsCusto(dm_.ParamTexto(QStringLiteral("COTCSTDEVTOP")));
  diasCotacao_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("COTCSTDEVDIA")));
  dtCompCalcCusto_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("DTCOMPCALCCUSTO")));
}

TdmCusto::~TdmCusto() = default;

TfrmAvaliador& TdmCusto::Avaliador() { return *avaliador_; }
