// The selection hub's NF-e lot: the marked notes that may go into one lot,
// claimed under a new lot number and handed to the NF-e module.
#include <QAction>
#include <QMenu>
#include <QSet>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/servicos/dmNFE.h"
#include "commercial/central/frmSelecao.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmSelecaoNFe {

constexpr int kMaxLote = 50;

// Yes skips the note; No ends the action.
void IgnoraOuCancela(const QString& pergunta) {
  if (ui::MessageDlg(pergunta, ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
}

}  // namespace frmSelecaoNFe
}  // namespace

void TfrmSelecao::popGerarLoteNFeClick() {
  using frmSelecaoNFe::kMaxLote;
  UltimoLoteNFe = 0;
  NotasUltimoLote.clear();
  if (!TemDados(queSel)) return;
  const QList<int> linhas = LinhasOperacao();
  struct Desmarca {
    TfrmSelecao& h;
    ~Desmarca() { h.mnuDesmarcarTodosClick(); }
  } desmarca{*this};
  if (linhas.size() > kMaxLote &&
      ui::MessageDlg(QStringLiteral("Um lote pode conter no máximo 50 notas e voce selecionou ") +
                         QString::number(linhas.size()) +
                         QStringLiteral(".\r\nPodemos gerar o lote para as 50 primeiras notas. Continua?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  db::Query q(nullptr, &dm_.dba);
  q.SQL = {QStringLiteral("SELECT TPO.NFE, CAB.STATUSNFE, CAB.NULOTENFE, CAB.CODEMP, CAB.CODTIPOPER, EMP.NFE AS EMPNFE"),
           QStringLiteral("FROM TGFCAB CAB"),
           QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
           QStringLiteral("LEFT JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP"),
           QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")};
  QSet<qint64> topsIgnoradas, empresasIgnoradas;
  qint64 empresaLote = -1;
  QList<qint64> lote;
  for (int l : linhas) {
    if (lote.size() >= kMaxLote) break;
    const qint64 nuNota = NuNotaDaLinha(l);
    q.Close();
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.Open();
    // A note that a lot already holds stays out without a question.
    if (q.IsEmpty() || conv::Inteiro(q, "NULOTENFE") != 0) continue;
    const QString status = conv::Texto(q, "STATUSNFE");
    const qint64 top = conv::Inteiro(q, "CODTIPOPER"), empresa = conv::Inteiro(q, "CODEMP");
    if (!status.isEmpty() && QStringLiteral("DAEP").contains(status)) {
      frmSelecaoNFe::IgnoraOuCancela(QStringLiteral(
          "Nota AGUARDANDO AUTORIZ. ou APROVADA ou DENEGADA ou PENDENTE DE RETORNO não pode ser usada p/gerar "
          "Lotes.\r\nIgnora esta nota e continua a montagem do lote?"));
      continue;
    }
    if (!TDmTSI::TOPUsaNFe(conv::Texto(q, "NFE"))) {
      if (!topsIgnoradas.contains(top)) {
        frmSelecaoNFe::IgnoraOuCancela(QStringLiteral("TOP ") + QString::number(top) +
                                       QStringLiteral(" não configurada como NF-e não pode ser usada p/gerar Lotes.\r\n"
                                                      "Ignora esta nota e continua a montagem do lote?"));
        topsIgnoradas.insert(top);
      }
      continue;
    }
    if (empresasIgnoradas.contains(empresa)) continue;
    if (!TDmTSI::EmpresaUsaNFe(conv::Texto(q, "EMPNFE"))) {
      frmSelecaoNFe::IgnoraOuCancela(QStringLiteral("Empresa ") + QString::number(empresa) +
                                     QStringLiteral(" configurada para não usar NF-e.\r\nIgnora esta nota e continua a "
                                                    "montagem do lote?"));
      empresasIgnoradas.insert(empresa);
      continue;
    }
    if (empresaLote < 0) empresaLote = empresa;
    if (empresa != empresaLote) {
      frmSelecaoNFe::IgnoraOuCancela(QStringLiteral(
          "Lotes não podem conter Empresas diferentes.\r\nIgnora esta nota e continua a montagem do lote?"));
      empresasIgnoradas.insert(empresa);
      continue;
    }
    lote << nuNota;
  }
  q.Close();
  if (lote.isEmpty())
    throw Exception(QStringLiteral("Todas as notas selecionadas foram desprezadas na montagem do lote."));
  // Without the NF-e module nothing is claimed or sent.
  if (!dm_.ChavesDV.Modulos.NFe) return;
  dm_.CriaDmNFE();
  if (!dmNFE) return;

  // The claim: each note locked and read again; a note that another lot
  // holds by now, or whose state changed, stays out. The lot is sent in the
  // same transaction, so a failed send leaves every note free again.
  db::Connection& c = dm_.dba;
  db::Transaction t(c);
  const qint64 nuLote = c.GetDialect().NextSequenceValue(c, QStringLiteral("SEQ_TGFLNF"));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFLNF (NULOTE) VALUES (:NULOTE)"), {{QStringLiteral("NULOTE"), conv::Int(nuLote)}});
  db::Query trava(nullptr, &c);
  trava.SQL = {QStringLiteral("SELECT NULOTENFE, STATUSNFE FROM TGFCAB WHERE NUNOTA = :NUNOTA") +
               c.GetDialect().RowLockSql()};
  QList<qint64> tomadas;
  for (qint64 nuNota : lote) {
    trava.Close();
    trava.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    trava.Open();
    if (trava.IsEmpty() || conv::Inteiro(trava, "NULOTENFE") != 0) continue;
    const QString status = conv::Texto(trava, "STATUSNFE");
    if (!status.isEmpty() && QStringLiteral("DAEP").contains(status)) continue;
    const int n = c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NULOTENFE = :NULOTE WHERE NUNOTA = :NUNOTA"
                                           " AND (NULOTENFE IS NULL OR NULOTENFE = 0)"),
                            {{QStringLiteral("NULOTE"), conv::Int(nuLote)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    if (n == 1) tomadas << nuNota;
  }
  trava.Close();
  if (tomadas.isEmpty())
    throw Exception(QStringLiteral("Todas as notas selecionadas foram desprezadas na montagem do lote."));
  dmNFE->EnviaLoteNFe(nuLote, tomadas);
  t.Commit();
  UltimoLoteNFe = nuLote;
  NotasUltimoLote = tomadas;
  btnAplicarClick();
}
