// Protective equipment handed to employees: the rule of an equipment item
// for the employee's function and cost centre, the employee's last movement
// of a product, the releases asked when a new piece comes too early or
// without the old one returned, and the movements of a note.
#include <QList>
#include <optional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/hierarquia.h"
#include "pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmEstEPI {

const QString kEpiSufixoAlteracao = QStringLiteral("Alteração da Requisição não será efetivada.");
const QString kEpiAntesVencimento = QStringLiteral("Requisição de novo EPI antes do Vencimento exige liberação.");
const QString kEpiSemDevolucao = QStringLiteral("Requisição de novo EPI sem Devolução exige liberação.");

bool EpiRequisicao(const QString& tipMov) { return tipMov == QLatin1String("J") || tipMov == QLatin1String("Q"); }
bool EpiDevolucao(const QString& tipMov) { return tipMov == QLatin1String("L"); }

// One item of a note with what its header and operation type say.
struct EpiItem {
  int codEmpFunc = 0, codFunc = 0, codCenCus = 0, codProd = 0, sequencia = 0;
  QString tipMov, atualEst;
  TDateTime dtNeg = 0;
  double qtdNeg = 0;
};

QList<EpiItem> EpiItensNota(TDmTSI& dm, qint64 nuNota) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{
      QStringLiteral("SELECT CAB.CODEMPFUNC, CAB.CODFUNC, CAB.CODCENCUS, CAB.TIPMOV, CAB.DTNEG, TPO.ATUALEST,"),
      QStringLiteral("  ITE.CODPROD, ITE.SEQUENCIA, ITE.QTDNEG"),
      QStringLiteral("FROM TGFCAB CAB"),
      QStringLiteral("INNER JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"),
      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA"),
      QStringLiteral("ORDER BY ITE.SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  QList<EpiItem> itens;
  for (q.First(); !q.Eof(); q.Next()) {
    EpiItem i;
    i.codEmpFunc = static_cast<int>(conv::Inteiro(q, "CODEMPFUNC"));
    i.codFunc = static_cast<int>(conv::Inteiro(q, "CODFUNC"));
    i.codCenCus = static_cast<int>(conv::Inteiro(q, "CODCENCUS"));
    i.tipMov = conv::TextoMaiusculo(q, "TIPMOV");
    i.dtNeg = q.FieldByName(QStringLiteral("DTNEG")).AsDateTime();
    i.atualEst = conv::TextoMaiusculo(q, "ATUALEST");
    i.codProd = static_cast<int>(conv::Inteiro(q, "CODPROD"));
    i.sequencia = static_cast<int>(conv::Inteiro(q, "SEQUENCIA"));
    i.qtdNeg = q.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    itens << i;
  }
  q.Close();
  return itens;
}

// An employee's movement of a product.
struct EpiMovimento {
  qint64 nuNota = 0;
  int codEmp = 0, codProd = 0, codFunc = 0, sequencia = 0;
  QString tipMov;
  TDateTime dtValidade = 0;
  bool temValidade = false;
};

// The employee's last movement of the product: the row of the highest note
// (and the highest sequence in it), leaving out the rows of `excluida`.
std::optional<EpiMovimento> EpiUltimoMovimento(TDmTSI& dm, int codEmp, int codProd, int codFunc, qint64 excluida) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT MEP.NUNOTA, MEP.SEQUENCIA, MEP.DTVALIDADE, CAB.TIPMOV"),
                      QStringLiteral("FROM TGFMEPI MEP"),
                      QStringLiteral("LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = MEP.NUNOTA"),
                      QStringLiteral("WHERE MEP.CODEMP = :CODEMP AND MEP.CODPROD = :CODPROD AND MEP.CODFUNC = :CODFUNC"),
                      QStringLiteral("  AND MEP.NUNOTA <> :EXCLUIDA"),
                      QStringLiteral("ORDER BY MEP.NUNOTA DESC, MEP.SEQUENCIA DESC")};
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.ParamByName(QStringLiteral("CODFUNC")).SetAsInteger(codFunc);
  q.ParamByName(QStringLiteral("EXCLUIDA")).SetAsInteger(excluida);
  q.Open();
  std::optional<EpiMovimento> r;
  if (!q.IsEmpty()) {
    q.First();
    EpiMovimento m;
    m.nuNota = conv::Inteiro(q, "NUNOTA");
    m.codEmp = codEmp;
    m.codProd = codProd;
    m.codFunc = codFunc;
    m.sequencia = static_cast<int>(conv::Inteiro(q, "SEQUENCIA"));
    m.tipMov = conv::TextoMaiusculo(q, "TIPMOV");
    const db::Field& validade = q.FieldByName(QStringLiteral("DTVALIDADE"));
    m.temValidade = !validade.IsNull();
    if (m.temValidade) m.dtValidade = os::DateOf(validade.AsDateTime());
    r = m;
  }
  q.Close();
  return r;
}

// Returned: a return is required and there is no last movement or it was a
// return. Expired: there is no last movement or it is not valid after the
// date.
void EpiSituacao(const std::optional<EpiMovimento>& ultimo, bool exigeDevolucao, TDateTime data, bool& devolvido,
                 bool& vencido) {
  devolvido = exigeDevolucao && (!ultimo || EpiDevolucao(ultimo->tipMov));
  vencido = !ultimo || !ultimo->temValidade || ultimo->dtValidade <= os::DateOf(data);
}

}  // namespace dmEstEPI
}  // namespace

void TDmEstComercial::ValidaEPIRequisicao(qint64 nuNota, int codEmp, const QString& atualEst, int codCenCus,
                                          int codFunc) {
  const QString letra = atualEst.trimmed().toUpper();
  for (const dmEstEPI::EpiItem& i : dmEstEPI::EpiItensNota(dm_, nuNota)) {
    const bool confere = (letra == QLatin1String("B") && dmEstEPI::EpiRequisicao(i.tipMov)) ||
                         (letra == QLatin1String("E") && dmEstEPI::EpiDevolucao(i.tipMov));
    if (!confere || !dm_.ProdutoEhEPI(i.codProd)) continue;
    bool exigeDevolucao = false;
    int dias = 0;
    DadosEPI(codEmp, i.codProd, dmEstEPI::kEpiSufixoAlteracao, exigeDevolucao, dias, i.dtNeg, codCenCus, codFunc);
  }
}

void TDmEstComercial::DadosEPI(int codEmp, int codProd, const QString& sufixo, bool& exigeDevolucao,
                               int& diasValidade, TDateTime data, int codCenCus, int codFunc) {
  Q_UNUSED(data);
  // The rules of the product for the function of the employee's position.
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{
      QStringLiteral("SELECT EPI.EXIGEDEVOLUCAO, EPI.CODCENCUSINICIAL, EPI.CODCENCUSFINAL, EPI.DIASVALIDADE"),
      QStringLiteral("FROM TFPFUN FUN"),
      QStringLiteral("INNER JOIN TFPFCA FCA ON FCA.CODCARGO = FUN.CODCARGO"),
      QStringLiteral("INNER JOIN TGFEPI EPI ON EPI.CODEMP = FUN.CODEMP AND EPI.CODFUNCAO = FCA.CODFUNCAO"),
      QStringLiteral("WHERE FUN.CODEMP = :CODEMP AND FUN.CODFUNC = :CODFUNC AND EPI.CODPROD = :CODPROD")};
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  q.ParamByName(QStringLiteral("CODFUNC")).SetAsInteger(codFunc);
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.Open();
  if (q.IsEmpty())
    throw Exception(QStringLiteral("E.P.I: %1 não foi cadastrado para a função do funcionário: %2. %3")
                        .arg(codProd)
                        .arg(codFunc)
                        .arg(sufixo));

  // Of the rules whose range holds the cost centre, grouped by the return
  // flag and the range start, the first with the return required and then
  // the highest start wins; its group's smallest validity counts.
  bool achou = false;
  bool melhorExige = false;
  qint64 melhorInicio = 0;
  qint64 melhorDias = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    const qint64 inicio = conv::Inteiro(q, "CODCENCUSINICIAL");
    const qint64 fim = conv::Inteiro(q, "CODCENCUSFINAL");
    if (codCenCus < inicio || codCenCus > fim) continue;
    const bool exige = conv::TextoMaiusculo(q, "EXIGEDEVOLUCAO") == QLatin1String("S");
    const qint64 dias = conv::Inteiro(q, "DIASVALIDADE");
    if (achou && exige == melhorExige && inicio == melhorInicio) {
      melhorDias = qMin(melhorDias, dias);
      continue;
    }
    const bool antes = !achou || (exige && !melhorExige) || (exige == melhorExige && inicio > melhorInicio);
    if (antes) {
      achou = true;
      melhorExige = exige;
      melhorInicio = inicio;
      melhorDias = dias;
    }
  }
  q.Close();
  if (!achou)
    throw Exception(QStringLiteral("E.P.I: %1 não foi cadastrado para o Centro de Resultado: %2. %3")
                        .arg(codProd)
                        .arg(FormataCodigoHierarquico(codCenCus, dm_.HierCenCus.Largura, dm_.HierCenCus.Mascara))
                        .arg(sufixo));
  exigeDevolucao = melhorExige;
  diasValidade = static_cast<int>(melhorDias);
}

void TDmEstComercial::UltimoMovimentoEPI(int codEmp, int codProd, bool& devolvido, bool& vencido,
                                         bool exigeDevolucao, int diasValidade, TDateTime data, int codCenCus,
                                         int codFunc) {
  Q_UNUSED(diasValidade);
  Q_UNUSED(codCenCus);
  dmEstEPI::EpiSituacao(dmEstEPI::EpiUltimoMovimento(dm_, codEmp, codProd, codFunc, 0), exigeDevolucao, data, devolvido, vencido);
}

void TDmEstComercial::LiberacaoEPI(int evento, qint64 nuNota, bool gerarErro, double quantidade, int sequencia,
                                   int codProd) {
  const QString mensagem = evento == 36 ? dmEstEPI::kEpiAntesVencimento : dmEstEPI::kEpiSemDevolucao;
  double liberado = 0;
  if (VerificaLiberacao(nuNota, evento, liberado, quantidade, 0, QStringLiteral("Est"), sequencia,
                        QStringLiteral("Produto: %1").arg(codProd), true))
    return;
  if (gerarErro) throw Exception(mensagem);
  ui::ShowMessage(mensagem);
}

void TDmEstComercial::RegistraMovimentoEPI(int codEmp, int codProd, int codFunc, qint64 nuNota, int sequencia,
                                           TDateTime dtValidade) {
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFMEPI (CODEMP, CODPROD, CODFUNC, NUNOTA, SEQUENCIA, DTVALIDADE) "
                                 "VALUES (:CODEMP, :CODPROD, :CODFUNC, :NUNOTA, :SEQUENCIA, :DTVALIDADE)"),
                  {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
                   {QStringLiteral("CODPROD"), conv::Int(codProd)},
                   {QStringLiteral("CODFUNC"), conv::Int(codFunc)},
                   {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                   {QStringLiteral("DTVALIDADE"), {os::ToQDate(dtValidade), db::FieldType::Date}}});
}

void TDmEstComercial::AtualizaMovimentoEPI(qint64 nuNota, bool estrito) {
  const QString sufixo = estrito ? QString() : dmEstEPI::kEpiSufixoAlteracao;
  // Every item is checked before anything is written: the release request
  // dialog stores its request at once (ending the open transaction), and a
  // refusal must leave the note's earlier movements as they were. The note's
  // own earlier items count as its employee's latest movements, the note's
  // old rows do not.
  QList<dmEstEPI::EpiMovimento> novos;
  for (const dmEstEPI::EpiItem& i : dmEstEPI::EpiItensNota(dm_, nuNota)) {
    const bool requisicao = dmEstEPI::EpiRequisicao(i.tipMov) && i.atualEst == QLatin1String("B");
    const bool devolucao = dmEstEPI::EpiDevolucao(i.tipMov) && i.atualEst == QLatin1String("E");
    if ((!requisicao && !devolucao) || !dm_.ProdutoEhEPI(i.codProd)) continue;
    bool exigeDevolucao = false;
    int dias = 0;
    DadosEPI(i.codEmpFunc, i.codProd, sufixo, exigeDevolucao, dias, i.dtNeg, i.codCenCus, i.codFunc);
    std::optional<dmEstEPI::EpiMovimento> ultimo = dmEstEPI::EpiUltimoMovimento(dm_, i.codEmpFunc, i.codProd, i.codFunc, nuNota);
    for (const dmEstEPI::EpiMovimento& m : novos)
      if (m.codEmp == i.codEmpFunc && m.codProd == i.codProd && m.codFunc == i.codFunc &&
          (!ultimo || m.nuNota >= ultimo->nuNota))
        ultimo = m;
    bool devolvido = false, vencido = false;
    dmEstEPI::EpiSituacao(ultimo, exigeDevolucao, i.dtNeg, devolvido, vencido);
    // A return is valid only on its own day.
    if (devolucao) dias = 0;
    if (!vencido) LiberacaoEPI(36, nuNota, estrito, i.qtdNeg, i.sequencia, i.codProd);
    if (requisicao && exigeDevolucao && !devolvido) LiberacaoEPI(37, nuNota, estrito, i.qtdNeg, i.sequencia, i.codProd);
    dmEstEPI::EpiMovimento m;
    m.nuNota = nuNota;
    m.codEmp = i.codEmpFunc;
    m.codProd = i.codProd;
    m.codFunc = i.codFunc;
    m.sequencia = i.sequencia;
    m.tipMov = i.tipMov;
    m.dtValidade = os::DateOf(i.dtNeg) + dias;
    m.temValidade = true;
    novos << m;
  }
  // The old movements go and the new ones come in one transaction.
  dm_.dba.InOwnTransaction([&] {
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFMEPI WHERE NUNOTA = :NUNOTA"),
                    {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    for (const dmEstEPI::EpiMovimento& m : novos)
      RegistraMovimentoEPI(m.codEmp, m.codProd, m.codFunc, m.nuNota, m.sequencia, m.dtValidade);
  });
}
