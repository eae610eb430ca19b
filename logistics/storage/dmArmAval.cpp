#include "logistics/storage/dmArmAval.h"

#include "base/DmTSI.h"
#include "base/report/dmTqrEval.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace dmArmAval {

db::Query* NovaConsulta(QObject* dono, TDmTSI& dm, const char* nome, const QString& sql) {
  auto* q = new db::Query(dono, &dm.dba);
  q->setObjectName(QLatin1String(nome));
  q->SQL = QStringList{sql};
  return q;
}

void Abre(db::Query& q, const QList<QPair<const char*, qint64>>& params) {
  q.Close();
  for (const auto& [nome, valor] : params) {
    q.ParamByName(QLatin1String(nome)).SetAsInteger(valor);
    q.ParamByName(QLatin1String(nome)).DataType = db::FieldType::Integer;
  }
  q.Open();
}

QString ErroFormula(const QString& formula, const QString& motivo) {
  return QStringLiteral("Erro na avaliação da fórmula:\n") + formula + QStringLiteral("\n\n") + motivo;
}

}  // namespace dmArmAval

using namespace dmArmAval;

TdmArmAval::TdmArmAval(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmArmAval"));
  queTGACLT = NovaConsulta(this, dm_, "queTGACLT",
                           QStringLiteral("SELECT CODCLT, CODGRUPOPROD, CODPROD, DESCRCLT, CLASSIFICACAO, OBSERVACAO,"
                                          " ATIVO, FORMULA FROM TGACLT WHERE CODCLT = :CODCLT"));
  queTGACLI = NovaConsulta(this, dm_, "queTGACLI",
                           QStringLiteral("SELECT CLI.CODCLT, CLI.CODCLC, CLI.MINIMO, CLI.MAXIMO, CLI.DESCONTAR,"
                                          " CLI.FORMULADESC, CLI.OBSERVACAO, CLC.NOMECLC AS NOMECLASS FROM TGACLI CLI"
                                          " LEFT JOIN TGACLC CLC ON CLC.CODCLC = CLI.CODCLC"
                                          " WHERE CLI.CODCLT = :CODCLT AND CLI.CODCLC = :CODCLC"));
  queTGACLC = NovaConsulta(this, dm_, "queTGACLC",
                           QStringLiteral("SELECT CODCLC, NOMECLC FROM TGACLC WHERE CODCLC = :CODCLC"));
  queDescontar = NovaConsulta(this, dm_, "queDescontar",
                              QStringLiteral("SELECT SUM(CAST(DESCONTAR AS NUMERIC(15,4))) AS TOTAL FROM TGACLR"
                                             " WHERE NUCLL = :NUCLL AND CODCLC <> :CODCLC"));
  // The functions of the report expressions (PesoDescontar among them)
  // are registered while their module lives.
  dmTqrEval();
}

TdmArmAval::~TdmArmAval() = default;

void TdmArmAval::RegistraDatasets() {
  avaliador_.DataSets.clear();
  avaliador_.DataSets << queTGACLT << queTGACLI << queTGACLC << queDescontar;
}

void TdmArmAval::IniciaVariaveis() {
  ambiente_.Limpa();
  for (const char* nome : {"RESULTADO", "PESOBRUTO", "PESOLIQ", "TARA"})
    ambiente_.Define(QLatin1String(nome), QStringLiteral("0"));
  ambiente_.Atualiza();
  avaliador_.Variaveis = &ambiente_;
}

void TdmArmAval::DefineVariavel(const QString& nome, const QVariant& valor) {
  expr::Resultado r;
  switch (valor.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
      r = expr::Resultado::DeInteiro(valor.toLongLong());
      break;
    case QMetaType::Float:
    case QMetaType::Double:
      r = expr::Resultado::DeDecimal(valor.toDouble());
      break;
    default:
      r = expr::Resultado::DeTexto(valor.toString());
  }
  if (!ambiente_.Substitui(nome, r)) {
    ambiente_.Define(nome, QStringLiteral("0"));
    ambiente_.Substitui(nome, r);
  }
}

double TdmArmAval::CalculaFormulaDesconto(qint64 nuCll, int codClt, int codClc, const QString& formula) {
  Abre(*queTGACLT, {{"CODCLT", codClt}});
  if (queTGACLT->IsEmpty()) return 0;
  Abre(*queTGACLC, {{"CODCLC", codClc}});
  if (queTGACLC->IsEmpty()) return 0;
  Abre(*queTGACLI, {{"CODCLT", codClt}, {"CODCLC", codClc}});
  if (queTGACLI->IsEmpty()) return 0;
  Abre(*queDescontar, {{"NUCLL", nuCll}, {"CODCLC", codClc}});
  return AvaliaFormula(formula);
}

double TdmArmAval::AvaliaFormula(const QString& formula) {
  if (formula.trimmed().isEmpty()) return 0;
  QString f = formula.toUpper();
  f.remove(QLatin1Char('&')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
  const expr::Resultado r = avaliador_.Avalia(f);
  switch (r.tipo) {
    case expr::TipoResultado::Inteiro:
    case expr::TipoResultado::Decimal:
      return r.ComoNumero();
    case expr::TipoResultado::Texto: {
      const std::optional<num::Decimal> n = NumeroResultado(r.texto);
      if (!n) throw Exception(ErroFormula(formula, QStringLiteral("'%1' não é um número válido.").arg(r.texto)));
      return n->Valor();
    }
    case expr::TipoResultado::Logico:
      throw Exception(ErroFormula(formula, QStringLiteral("O resultado da fórmula não é um número.")));
    case expr::TipoResultado::Erro:
      break;
  }
  throw Exception(ErroFormula(formula, r.erro));
}
