#include "base/security/frmSolicitLibLimite.h"
#include "base/security/solicitaLiberacao.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/dmEmail.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/security/eventosLiberacao.h"
#include "platform/num/Decimal.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");
const QString kMsgValida = QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!");

QString Moeda(num::Decimal v) { return os::FormatFloat(QStringLiteral("#0.00"), v.Valor()); }
QString Percentual(num::Decimal v) { return os::FormatFloat(QStringLiteral("###.##"), v.Valor()); }
// An amount or percentage column of the request row.
num::Decimal QuantiaDoPedido(const db::Field& f) { return num::Dec(f.AsFloat()); }

QLineEdit* Somente(QLineEdit* e) {
  e->setReadOnly(true);
  return e;
}

QLineEdit* NovoEdit(QWidget* dono, const char* nome) {
  auto* e = new QLineEdit(dono);
  e->setObjectName(QLatin1String(nome));
  return e;
}

// The requested percentage: of the total when there is one, else 0.
num::Decimal PercentualSolicitado(num::Decimal vlrAtual, num::Decimal vlrTotal) {
  return vlrTotal > num::Decimal() ? vlrAtual.BaseDe(vlrTotal) : num::Decimal();
}

}  // namespace

TfrmSolicitLibLimite::TfrmSolicitLibLimite(QWidget* parent) : TfTovOkCan(parent), dm_(DmTSI()) {
  setObjectName(QStringLiteral("frmSolicitLibLimite"));
  setWindowTitle(QStringLiteral("Solicitação de Liberação de Limites"));
  setWindowFlag(Qt::Tool, true);
  setSizeGripEnabled(true);
  setMinimumSize(391, 540);

  auto* cima = new QWidget(pnlCentro);
  auto* form = new QFormLayout(cima);
  edtTabela = Somente(NovoEdit(cima, "edtTabela"));
  form->addRow(QStringLiteral("Tabela:"), edtTabela);
  cbEvento = new QComboBox(cima);
  cbEvento->setObjectName(QStringLiteral("cbEvento"));
  cbEvento->setEnabled(false);
  form->addRow(QStringLiteral("Evento:"), cbEvento);
  edtSolicitante = Somente(NovoEdit(cima, "edtSolicitante"));
  form->addRow(QStringLiteral("Solicitante:"), edtSolicitante);
  edtDataSolicitacao = Somente(NovoEdit(cima, "edtDataSolicitacao"));
  form->addRow(QStringLiteral("Data Solicitação:"), edtDataSolicitacao);

  auto linhaValor = [&](QLabel*& rotulo, QLineEdit*& valor, QLineEdit*& perc, const char* nv, const char* np,
                        const QString& texto) {
    auto* w = new QWidget(cima);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    valor = NovoEdit(w, nv);
    perc = Somente(NovoEdit(w, np));
    h->addWidget(valor, 2);
    h->addWidget(new QLabel(QStringLiteral("%"), w));
    h->addWidget(perc, 1);
    rotulo = new QLabel(texto, cima);
    form->addRow(rotulo, w);
  };
  linhaValor(lblVlrLimite, edtVlrLimite, edtPercLimite, "edtVlrLimite", "edtPercLimite",
             QStringLiteral("Valor Limitante:"));
  edtVlrLimite->setReadOnly(true);
  linhaValor(lblVlrAtual, edtVlrAtual, edtPercAtual, "edtVlrAtual", "edtPercAtual",
             QStringLiteral("Valor Solicitado:"));
  edtVlrLiberado = Somente(NovoEdit(cima, "edtVlrLiberado"));
  form->addRow(QStringLiteral("Valor Liberado:"), edtVlrLiberado);
  cmbLiberador = new QComboBox(cima);
  cmbLiberador->setObjectName(QStringLiteral("cmbLiberador"));
  form->addRow(QStringLiteral("Liberador:"), cmbLiberador);
  edtDataLiberacao = Somente(NovoEdit(cima, "edtDataLiberacao"));
  form->addRow(QStringLiteral("Data Liberação:"), edtDataLiberacao);
  memObservacao = new QPlainTextEdit(cima);
  memObservacao->setObjectName(QStringLiteral("memObservacao"));
  QFont fixo(QStringLiteral("Monospace"));
  fixo.setStyleHint(QFont::TypeWriter);
  memObservacao->setFont(fixo);
  memObservacao->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  form->addRow(QStringLiteral("Observação:"), memObservacao);

  auto* baixo = new QWidget(pnlCentro);
  auto* formBaixo = new QFormLayout(baixo);
  memObsCompl = new QPlainTextEdit(baixo);
  memObsCompl->setObjectName(QStringLiteral("memObsCompl"));
  memObsCompl->setReadOnly(true);
  formBaixo->addRow(memObsCompl);
  edtObsLib = Somente(NovoEdit(baixo, "edtObsLib"));
  formBaixo->addRow(QStringLiteral("Obs. Liberador:"), edtObsLib);
  auto* anterior = new QWidget(baixo);
  auto* h = new QHBoxLayout(anterior);
  h->setContentsMargins(0, 0, 0, 0);
  edtPercAnterior = Somente(NovoEdit(anterior, "edtPercAnterior"));
  edtVlrAnterior = Somente(NovoEdit(anterior, "edtVlrAnterior"));
  h->addWidget(edtPercAnterior);
  h->addWidget(edtVlrAnterior);
  formBaixo->addRow(QStringLiteral("Solicitado Anterior:"), anterior);
  pnlEvento16 = new QWidget(baixo);
  pnlEvento16->setObjectName(QStringLiteral("pnlEvento16"));
  auto* v16 = new QVBoxLayout(pnlEvento16);
  lblEvento16 = new QLabel(pnlEvento16);
  lblEvento16->setObjectName(QStringLiteral("lblEvento16"));
  v16->addWidget(lblEvento16);
  formBaixo->addRow(pnlEvento16);

  auto* divisor = new QSplitter(Qt::Vertical, pnlCentro);
  divisor->addWidget(cima);
  divisor->addWidget(baixo);
  auto* centro = new QVBoxLayout(pnlCentro);
  centro->setContentsMargins(4, 4, 4, 4);
  centro->addWidget(divisor);

  chkEnviarEmail = new QCheckBox(QStringLiteral("Enviar E-Mail"), pnlBotoes);
  chkEnviarEmail->setObjectName(QStringLiteral("chkEnviarEmail"));
  chkEnviarEmail->setChecked(true);
  if (auto* barra = qobject_cast<QBoxLayout*>(pnlBotoes->layout())) barra->insertWidget(0, chkEnviarEmail);

  queSolicitacao = new db::Query(this, &dm_.dba);
  queSolicitacao->setObjectName(QStringLiteral("queSolicitacao"));
  queSolicitacao->RequestLive = true;
  queSolicitacao->SQL << QStringLiteral("SELECT * FROM TSILIB")
                      << QStringLiteral("WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO")
                      << QStringLiteral("AND SEQUENCIA = :SEQUENCIA AND NUCLL = :NUCLL")
                      << QStringLiteral("ORDER BY REPROVADO DESC, ORDEM DESC, VLRLIBERADO, SEQCASCATA DESC");
  queLiberadores = new db::Query(this, &dm_.dba);
  queLiberadores->setObjectName(QStringLiteral("queLiberadores"));
  queLiberadores->SQL
      << QStringLiteral("SELECT USU.CODUSU, USU.NOMEUSU FROM TSIUSU USU")
      << QStringLiteral("WHERE EXISTS (SELECT 1 FROM TSILIM LIM WHERE LIM.CODUSU = USU.CODUSU AND LIM.EVENTO = :EVENTO")
      << QStringLiteral("AND ((COALESCE(LIM.TIPOEVENTO, 'V') = 'P' AND LIM.LIMITE >= 0 AND LIM.LIMITE >= :PERC)")
      << QStringLiteral("OR (COALESCE(LIM.TIPOEVENTO, 'V') <> 'P' AND LIM.LIMITE >= 0 AND LIM.LIMITE >= :EXCESSO)")
      << QStringLiteral("OR (COALESCE(LIM.TIPOEVENTO, 'V') <> 'P' AND LIM.LIMITE < 0 AND LIM.LIMITE < :EXCESSO)))")
      << QStringLiteral("AND (USU.DTLIMACESSO IS NULL OR USU.DTLIMACESSO >= :DATHOJE)")
      << QStringLiteral("ORDER BY USU.NOMEUSU");

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  disconnect(btnCancela, &QPushButton::clicked, nullptr, nullptr);
  connect(btnCancela, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelaClick(); }); });
  connect(cmbLiberador, &QComboBox::activated, this, [this] { Protegido([this] { AjustaEnvioEmail(); }); });

  FormCreate();
  // Creation: the designed height, the events, the extra requester column.
  alturaProjetada_ = qMax(height(), 540);
  QStringList eventos;
  CarregarEventosLiberacao(eventos);
  for (const QString& linha : eventos) cbEvento->addItem(linha, NumeroEventoLiberacao(linha));
  temAdRequisit_ = Ignora("TfrmSolicitLibLimite", "without the extra-columns module the note has no requester column",
                          [this] {
                            if (!DmCamposAdicionais().TemColuna(QStringLiteral("TGFCAB"), QStringLiteral("AD_REQUISIT")))
                              throw Exception(QStringLiteral("AD_REQUISIT"));
                          });
}

TfrmSolicitLibLimite::~TfrmSolicitLibLimite() = default;

int TfrmSolicitLibLimite::ExecutaModal() { return exec(); }

void TfrmSolicitLibLimite::closeEvent(QCloseEvent* e) {
  if (btnCancela->isEnabled() || confirmado_ || SomenteLeitura)
    TfTovOkCan::closeEvent(e);
  else
    e->ignore();
}

void TfrmSolicitLibLimite::AbreLiberadores(int evento, num::Decimal vlrAtual, num::Decimal vlrLimite,
                                           num::Decimal vlrTotal) {
  queLiberadores->Close();
  queLiberadores->ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
  queLiberadores->ParamByName(QStringLiteral("PERC")).SetAsFloat(PercentualSolicitado(vlrAtual, vlrTotal).Valor());
  queLiberadores->ParamByName(QStringLiteral("EXCESSO")).SetAsFloat((vlrAtual - vlrLimite).Valor());
  queLiberadores->ParamByName(QStringLiteral("DATHOJE")).SetAsDate(dm_.DataServidor());
  queLiberadores->Open();
  cmbLiberador->clear();
  cmbLiberador->addItem(QString(), 0);
  for (queLiberadores->First(); !queLiberadores->Eof(); queLiberadores->Next())
    cmbLiberador->addItem(queLiberadores->FieldByName(QStringLiteral("NOMEUSU")).AsString(),
                          static_cast<int>(queLiberadores->FieldByName(QStringLiteral("CODUSU")).AsInteger()));
}

int TfrmSolicitLibLimite::Solicitante(const QString& tabela, qint64 nuChave) {
  if (temAdRequisit_ && tabela == QLatin1String("TGFCAB") && nuChave != 0) {
    int requisitante = 0;
    // A failure reading the column switches it off for the dialog's life.
    if (!Ignora("TfrmSolicitLibLimite", "the note's requester column could not be read; the logged user asks", [&] {
          requisitante = dm_.dba
                             .SelectValue(QStringLiteral("SELECT AD_REQUISIT FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                          {{QStringLiteral("NUNOTA"), {nuChave, db::FieldType::Integer}}})
                             .toInt();
        }))
      temAdRequisit_ = false;
    if (requisitante != 0) return requisitante;
  }
  return dm_.CodUsuLogado;
}

int TfrmSolicitLibLimite::LiberadorEvento23(qint64 nuNota) {
  // The user who is the employee of the note seller's manager.
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT MIN(USU.CODUSU) FROM TGFCAB CAB"
                                  " JOIN TGFVEN VEN ON VEN.CODVEND = CAB.CODVEND"
                                  " JOIN TGFVEN GER ON GER.CODVEND = VEN.CODGER"
                                  " JOIN TSIUSU USU ON USU.CODFUNC = GER.CODFUNC"
                                  " WHERE CAB.NUNOTA = :NUNOTA AND GER.CODFUNC <> 0"),
                   {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
      .toInt();
}

int TfrmSolicitLibLimite::LiberadorEvento41(qint64 nuNota, num::Decimal vlrAtual, num::Decimal vlrLimite,
                                            num::Decimal vlrTotal) {
  return dm_.dba
      .SelectValue(
          QStringLiteral(
              "SELECT MIN(ORI.CODUSUINC) FROM TGFVAR VAR JOIN TGFCAB ORI ON ORI.NUNOTA = VAR.NUNOTAORIG"
              " JOIN TSIUSU USU ON USU.CODUSU = ORI.CODUSUINC"
              " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG <> VAR.NUNOTA"
              " AND (USU.DTLIMACESSO IS NULL OR USU.DTLIMACESSO >= :DATHOJE)"
              " AND EXISTS (SELECT 1 FROM TSILIM LIM WHERE LIM.CODUSU = USU.CODUSU AND LIM.EVENTO = 41"
              " AND ((COALESCE(LIM.TIPOEVENTO, 'V') = 'P' AND LIM.LIMITE >= 0 AND LIM.LIMITE >= :PERC)"
              " OR (COALESCE(LIM.TIPOEVENTO, 'V') <> 'P' AND LIM.LIMITE >= 0 AND LIM.LIMITE >= :EXCESSO)"
              " OR (COALESCE(LIM.TIPOEVENTO, 'V') <> 'P' AND LIM.LIMITE < 0 AND LIM.LIMITE < :EXCESSO)))"),
          {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
           {QStringLiteral("DATHOJE"), {os::ToQDate(dm_.DataServidor()), db::FieldType::Date}},
           {QStringLiteral("PERC"), {PercentualSolicitado(vlrAtual, vlrTotal).Valor(), db::FieldType::Float}},
           {QStringLiteral("EXCESSO"), {(vlrAtual - vlrLimite).Valor(), db::FieldType::Float}}})
      .toInt();
}

bool TfrmSolicitLibLimite::ExistemRegrasLiberador(db::DataSet& Solicitacao) {
  const QString tabela = Solicitacao.FieldByName(QStringLiteral("TABELA")).AsString();
  const TDocumentoLiberacao doc =
      DocumentoLiberacao(dm_, tabela, Solicitacao.FieldByName(QStringLiteral("NUCHAVE")).AsInteger());
  if (!doc.TemRegras) return false;
  return ExistemRegras(dm_, doc.CodTipOper, static_cast<int>(Solicitacao.FieldByName(QStringLiteral("EVENTO")).AsInteger()));
}

void TfrmSolicitLibLimite::EscolheLiberadorRegras(db::DataSet& Solicitacao) {
  if (Solicitacao.FieldByName(QStringLiteral("SEQCASCATA")).AsInteger() > 1) return;
  const QString tabela = Solicitacao.FieldByName(QStringLiteral("TABELA")).AsString();
  const TDocumentoLiberacao doc =
      DocumentoLiberacao(dm_, tabela, Solicitacao.FieldByName(QStringLiteral("NUCHAVE")).AsInteger());
  const int evento = static_cast<int>(Solicitacao.FieldByName(QStringLiteral("EVENTO")).AsInteger());
  QList<TRegraLiberador> regras;
  if (doc.TemRegras) regras = LeRegrasLiberador(dm_, doc.CodTipOper, evento, doc.CodCenCus);
  RegrasLidas = true;
  const TEscolhaLiberador e =
      EscolheLiberador(regras, static_cast<int>(Solicitacao.FieldByName(QStringLiteral("CODUSUSOLICIT")).AsInteger()),
                       Solicitacao.FieldByName(QStringLiteral("VLRATUAL")).AsFloat());
  Solicitacao.FieldByName(QStringLiteral("CODUSULIB")).SetAsInteger(e.CodUsuLib);
  Solicitacao.FieldByName(QStringLiteral("CODCENCUS")).SetAsInteger(doc.CodCenCus);
  Solicitacao.FieldByName(QStringLiteral("CODTIPOPER")).SetAsInteger(doc.CodTipOper);
  Solicitacao.FieldByName(QStringLiteral("ORDEM")).SetAsInteger(e.Ordem);
  Solicitacao.FieldByName(QStringLiteral("SEQCASCATA")).SetAsInteger(1);
  if (!e.EnviaEmail) chkEnviarEmail->setChecked(false);
  if (e.CodUsuLib != 0) cmbLiberador->setEnabled(false);
  RegrasRestantes = e.Restantes;
}

void TfrmSolicitLibLimite::Prepara(qint64 nuChave, int evento, const QString& tabela, num::Decimal vlrAtual,
                                   num::Decimal vlrLimite, num::Decimal vlrTotal, int sequencia, int nuCll) {
  // The event-16 panel and its labels; the value of the operation.
  valorOperacao_ = num::Decimal();
  if (evento == 16) {
    pnlEvento16->show();
    resize(width(), alturaProjetada_);
    lblVlrLimite->setText(QStringLiteral("Orçamento Atual:"));
    lblVlrAtual->setText(QStringLiteral("Novo Orçamento:"));
    if (tabela == QLatin1String("TGFCAB"))
      valorOperacao_ = num::Dec(dm_.dba
                                    .SelectValue(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = :CHAVE"),
                                                 {{QStringLiteral("CHAVE"), {nuChave, db::FieldType::Integer}}})
                                    .toDouble());
    else if (tabela == QLatin1String("TGFFIN"))
      valorOperacao_ = num::Dec(
          dm_.dba
              .SelectValue(QStringLiteral("SELECT CASE WHEN VLRDESDOB = 0 THEN VLRALIBERAR ELSE VLRDESDOB END"
                                          " FROM TGFFIN WHERE NUFIN = :CHAVE"),
                           {{QStringLiteral("CHAVE"), {nuChave, db::FieldType::Integer}}})
              .toDouble());
  } else {
    pnlEvento16->hide();
    lblVlrLimite->setText(QStringLiteral("Valor Limitante:"));
    lblVlrAtual->setText(QStringLiteral("Valor Solicitado:"));
  }
  AbreLiberadores(evento, vlrAtual, vlrLimite, vlrTotal);
  queSolicitacao->Close();
  queSolicitacao->ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(nuChave);
  queSolicitacao->ParamByName(QStringLiteral("TABELA")).SetAsString(tabela);
  queSolicitacao->ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
  queSolicitacao->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  queSolicitacao->ParamByName(QStringLiteral("NUCLL")).SetAsInteger(nuCll);
  queSolicitacao->Open();
  setWindowTitle(QStringLiteral("Solicitação de Liberação de Limites - ") + dm_.NomeUsuLogado);
}

void TfrmSolicitLibLimite::RegistrarSolicitacao(qint64 NUCHAVE, int EVENTO, const QString& TABELA,
                                                num::Decimal VLRATUAL, num::Decimal VLRLIMITE, num::Decimal VLRTOTAL,
                                                bool MostrarDialogo, int SEQUENCIA,
                                                const QString& Observacao, int NUCLL) {
  SomenteLeitura = false;
  confirmado_ = false;
  RegrasLidas = false;
  RegrasRestantes.clear();
  Prepara(NUCHAVE, EVENTO, TABELA, VLRATUAL, VLRLIMITE, VLRTOTAL, SEQUENCIA, NUCLL);
  const num::Decimal percLimite = VLRLIMITE.BaseDe(VLRTOTAL);
  const QString acesso = dm_.dba
                             .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                          {{QStringLiteral("CODUSU"), {dm_.CodUsuLogado, db::FieldType::Integer}}})
                             .toString();
  btnCancela->setEnabled(!acesso.contains(QLatin1Char('Z')));
  db::Query& q = *queSolicitacao;
  auto campo = [&q](const char* nome) -> db::Field& { return q.FieldByName(QLatin1String(nome)); };
  bool editando = false;
  if (q.IsEmpty()) {
    // A new request.
    q.Append();
    editando = true;
    campo("NUCHAVE").SetAsInteger(NUCHAVE);
    campo("TABELA").SetAsString(TABELA);
    campo("EVENTO").SetAsInteger(EVENTO);
    campo("SEQUENCIA").SetAsInteger(SEQUENCIA);
    campo("NUCLL").SetAsInteger(NUCLL);
    campo("CODUSUSOLICIT").SetAsInteger(Solicitante(TABELA, NUCHAVE));
    campo("DHSOLICIT").SetAsDateTime(dm_.DataHoraServidor());
    campo("PERCLIMITE").SetAsFloat(percLimite.Valor());
    campo("VLRLIMITE").SetAsFloat(VLRLIMITE.Valor());
    campo("VLRATUAL").SetAsFloat(VLRATUAL.Valor());
    campo("VLRTOTAL").SetAsFloat(VLRTOTAL.Valor());
    campo("VLRLIBERADO").SetAsFloat(0);
    campo("VLRANTERIOR").SetAsFloat(0);
    campo("PERCANTERIOR").SetAsFloat(0);
    campo("REPROVADO").SetAsString(QStringLiteral("N"));
    campo("SEQCASCATA").SetAsInteger(0);
    campo("CODUSULIB").SetAsInteger(0);
    if (EVENTO == 23)
      campo("CODUSULIB").SetAsInteger(LiberadorEvento23(NUCHAVE));
    else if (EVENTO == 41)
      campo("CODUSULIB").SetAsInteger(LiberadorEvento41(NUCHAVE, VLRATUAL, VLRLIMITE, VLRTOTAL));
    else
      EscolheLiberadorRegras(q);
  } else if (campo("DHLIB").IsNull()) {
    // Still pending: the same row takes the new values.
    q.Edit();
    editando = true;
    if (EVENTO == 44) EscolheLiberadorRegras(q);
    if (campo("CODUSULIB").AsInteger() != 0 && ExistemRegrasLiberador(q)) cmbLiberador->setEnabled(false);
    campo("PERCLIMITE").SetAsFloat(percLimite.Valor());
    campo("VLRLIMITE").SetAsFloat(VLRLIMITE.Valor());
    campo("VLRATUAL").SetAsFloat(VLRATUAL.Valor());
    campo("VLRTOTAL").SetAsFloat(VLRTOTAL.Valor());
  } else {
    // Already decided: a later cascade level cannot change; another value
    // keeps the first decided one as the previous request.
    if (campo("SEQCASCATA").AsInteger() > 1) throw Exception(QStringLiteral("Liberação em cascata não pode ser alterada."));
    if (QuantiaDoPedido(campo("VLRATUAL")) != VLRATUAL) {
      q.Edit();
      editando = true;
      if (QuantiaDoPedido(campo("VLRANTERIOR")).Zero() && QuantiaDoPedido(campo("PERCANTERIOR")).Zero()) {
        const num::Decimal anterior = QuantiaDoPedido(campo("VLRATUAL"));
        campo("PERCANTERIOR").SetAsFloat(anterior.BaseDe(QuantiaDoPedido(campo("VLRTOTAL"))).Valor());
        campo("VLRANTERIOR").SetAsFloat(anterior.Valor());
      }
      campo("VLRATUAL").SetAsFloat(VLRATUAL.Valor());
      campo("VLRTOTAL").SetAsFloat(VLRTOTAL.Valor());
    }
    edtVlrAtual->setReadOnly(true);
    cmbLiberador->setEnabled(false);
  }
  if (editando && !Observacao.isEmpty()) {
    campo("OBSCOMPL").SetAsString(Observacao);
    campo("OBSERVACAO").SetAsString(Observacao.left(255));
  }
  Mostra();
  ultimoTestado_ = -1;
  AjustaEnvioEmail();
  memObservacao->setVerticalScrollBarPolicy(EVENTO >= 56 && EVENTO <= 60 ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAlwaysOff);
  if (!MostrarDialogo) {
    btnOKClick();
    if (!confirmado_) throw Exception(kCancelado);
    return;
  }
  if (ExecutaModal() != ui::mrOk || !confirmado_) {
    if (q.State() != db::DataSetState::Browse && q.Active()) q.Cancel();
    throw Exception(kCancelado);
  }
}

void TfrmSolicitLibLimite::SolicitarLiberacao(qint64 NUCHAVE, int EVENTO, const QString& TABELA,
                                              num::Decimal VLRATUAL, num::Decimal VLRLIMITE, num::Decimal VLRTOTAL,
                                              int SEQUENCIA,
                                              const QString& Observacao, int NUCLL) {
  RegistrarSolicitacao(NUCHAVE, EVENTO, TABELA, VLRATUAL, VLRLIMITE, VLRTOTAL, true, SEQUENCIA, Observacao, NUCLL);
}

void TfrmSolicitLibLimite::ExibirSolicitacao(qint64 NUCHAVE, int EVENTO, const QString& TABELA,
                                             num::Decimal VLRATUAL, num::Decimal VLRLIMITE, num::Decimal VLRTOTAL,
                                             int SEQUENCIA, int NUCLL) {
  SomenteLeitura = true;
  Prepara(NUCHAVE, EVENTO, TABELA, VLRATUAL, VLRLIMITE, VLRTOTAL, SEQUENCIA, NUCLL);
  Mostra();
  btnOK->setEnabled(false);
  memObservacao->setReadOnly(true);
  edtVlrAtual->setReadOnly(true);
  cmbLiberador->setEnabled(false);
  const QString face = QStringLiteral("background-color: palette(button);");
  edtVlrAtual->setStyleSheet(face);
  cmbLiberador->setStyleSheet(face);
  ExecutaModal();
  if (queSolicitacao->Active()) queSolicitacao->Close();
}

void TfrmSolicitLibLimite::SelecionaLiberador(int codUsu) {
  int i = cmbLiberador->findData(codUsu);
  if (i < 0 && codUsu != 0) {
    // A liberator set by the rules or the note, shown by his name.
    const QString nome = dm_.dba
                             .SelectValue(QStringLiteral("SELECT NOMEUSU FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                          {{QStringLiteral("CODUSU"), {codUsu, db::FieldType::Integer}}})
                             .toString();
    cmbLiberador->addItem(nome, codUsu);
    i = cmbLiberador->count() - 1;
  }
  cmbLiberador->setCurrentIndex(qMax(i, 0));
}

int TfrmSolicitLibLimite::LiberadorEscolhido() const { return cmbLiberador->currentData().toInt(); }

void TfrmSolicitLibLimite::Mostra() {
  db::Query& q = *queSolicitacao;
  if (!q.Active() || (q.IsEmpty() && q.State() == db::DataSetState::Browse)) return;
  auto campo = [&q](const char* nome) -> db::Field& { return q.FieldByName(QLatin1String(nome)); };
  const int evento = static_cast<int>(campo("EVENTO").AsInteger());
  edtTabela->setText(campo("TABELA").AsString());
  cbEvento->setCurrentIndex(cbEvento->findData(evento));
  edtSolicitante->setText(dm_.dba
                              .SelectValue(QStringLiteral("SELECT NOMEUSU FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                           {{QStringLiteral("CODUSU"), {campo("CODUSUSOLICIT").AsInteger(),
                                                                          db::FieldType::Integer}}})
                              .toString());
  edtDataSolicitacao->setText(campo("DHSOLICIT").IsNull()
                                  ? QString()
                                  : os::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), campo("DHSOLICIT").AsDateTime()));
  const num::Decimal vlrLimite = QuantiaDoPedido(campo("VLRLIMITE")), vlrAtual = QuantiaDoPedido(campo("VLRATUAL"));
  const num::Decimal vlrTotal = QuantiaDoPedido(campo("VLRTOTAL"));
  edtVlrLimite->setText(Moeda(vlrLimite));
  edtPercLimite->setText(Percentual(QuantiaDoPedido(campo("PERCLIMITE"))));
  edtVlrAtual->setText(Moeda(vlrAtual));
  const num::Decimal percSolic = PercentualSolicitado(vlrAtual, vlrTotal);
  edtPercAtual->setText(Percentual(!percSolic.Zero() ? percSolic : QuantiaDoPedido(campo("PERCLIMITE"))));
  edtVlrLiberado->setText(Moeda(QuantiaDoPedido(campo("VLRLIBERADO"))));
  SelecionaLiberador(static_cast<int>(campo("CODUSULIB").AsInteger()));
  edtDataLiberacao->setText(campo("DHLIB").IsNull()
                                ? QString()
                                : os::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), campo("DHLIB").AsDateTime()));
  memObservacao->setPlainText(campo("OBSERVACAO").AsString());
  memObsCompl->setPlainText(campo("OBSCOMPL").AsString());
  edtObsLib->setText(campo("OBSLIB").AsString());
  edtPercAnterior->setText(Percentual(QuantiaDoPedido(campo("PERCANTERIOR"))));
  edtVlrAnterior->setText(Moeda(QuantiaDoPedido(campo("VLRANTERIOR"))));
  if (evento == 16)
    lblEvento16->setText(QStringLiteral("Valor Excedente:") +
                         os::FormatFloat(QStringLiteral("###,##0.00"), (vlrAtual - vlrLimite).Valor()) + QStringLiteral(" \n") +
                         QStringLiteral("Valor da Operação:") +
                         os::FormatFloat(QStringLiteral("###,##0.00"), valorOperacao_.Valor()));
  else
    lblEvento16->clear();
}

void TfrmSolicitLibLimite::GravaCampos() {
  db::Query& q = *queSolicitacao;
  if (q.State() == db::DataSetState::Browse) {
    // What the person typed changes the row only when it differs.
    const bool mudouObs = !memObservacao->isReadOnly() &&
                          memObservacao->toPlainText() != q.FieldByName(QStringLiteral("OBSERVACAO")).AsString();
    const bool mudouLib = cmbLiberador->isEnabled() &&
                          LiberadorEscolhido() != q.FieldByName(QStringLiteral("CODUSULIB")).AsInteger() &&
                          q.FieldByName(QStringLiteral("DHLIB")).IsNull();
    if (!mudouObs && !mudouLib) return;
    q.Edit();
  }
  if (!memObservacao->isReadOnly())
    q.FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(memObservacao->toPlainText().left(255));
  if (!edtVlrAtual->isReadOnly()) {
    if (const std::optional<num::Decimal> v = num::Decimal::DeTextoRegional(edtVlrAtual->text()))
      q.FieldByName(QStringLiteral("VLRATUAL")).SetAsFloat(v->Valor());
  }
  if (cmbLiberador->isEnabled() && q.FieldByName(QStringLiteral("DHLIB")).IsNull())
    q.FieldByName(QStringLiteral("CODUSULIB")).SetAsInteger(LiberadorEscolhido());
}

namespace {

// The liberator's request address and whether his limit of the event asks
// for requests by e-mail.
struct EnvioLiberador {
  QString endereco;
  bool enviaEmail = false;
};
EnvioLiberador LeEnvioLiberador(TDmTSI& dm, int liberador, int evento) {
  db::Query q(nullptr, &dm.dba);
  q.SQL << QStringLiteral(
      "SELECT USU.EMAILSOLLIB, (SELECT MAX(LIM.ENVIAREMAIL) FROM TSILIM LIM WHERE LIM.CODUSU = USU.CODUSU"
      " AND LIM.EVENTO = :EVENTO) FROM TSIUSU USU WHERE USU.CODUSU = :CODUSU");
  q.ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(liberador);
  q.Open();
  EnvioLiberador envio;
  if (q.IsEmpty()) return envio;
  envio.endereco = q.Fields(0).AsString().trimmed();
  envio.enviaEmail = q.Fields(1).AsString() == QLatin1String("S");
  return envio;
}

}  // namespace

void TfrmSolicitLibLimite::AjustaEnvioEmail() {
  const int liberador = LiberadorEscolhido();
  if (!chkEnviarEmail->isChecked() || liberador == 0 || liberador == ultimoTestado_) return;
  ultimoTestado_ = liberador;
  const int evento = queSolicitacao->Active() ? static_cast<int>(queSolicitacao->FieldByName(QStringLiteral("EVENTO")).AsInteger())
                                              : cbEvento->currentData().toInt();
  const EnvioLiberador envio = LeEnvioLiberador(dm_, liberador, evento);
  if (!envio.enviaEmail || envio.endereco.isEmpty()) chkEnviarEmail->setChecked(false);
}

void TfrmSolicitLibLimite::EnviaEmailSolicitacao() {
  db::Query& s = *queSolicitacao;
  const int liberador = static_cast<int>(s.FieldByName(QStringLiteral("CODUSULIB")).AsInteger());
  const int evento = static_cast<int>(s.FieldByName(QStringLiteral("EVENTO")).AsInteger());
  const EnvioLiberador envio = LeEnvioLiberador(dm_, liberador, evento);
  if (!envio.enviaEmail) {
    ui::ShowMessage(QStringLiteral("Evento configurado p/não enviar E-Mail."));
    return;
  }
  const QString destino = envio.endereco;
  if (destino.isEmpty()) {
    ui::ShowMessage(QStringLiteral("Usuário sem E-Mail p/Solicitação de Liberação."));
    return;
  }
  TChaveLiberacao chave;
  chave.NuChave = s.FieldByName(QStringLiteral("NUCHAVE")).AsInteger();
  chave.Tabela = s.FieldByName(QStringLiteral("TABELA")).AsString();
  chave.Evento = evento;
  chave.Sequencia = static_cast<int>(s.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  chave.SeqCascata = static_cast<int>(s.FieldByName(QStringLiteral("SEQCASCATA")).AsInteger());
  TDadosEmailLiberacao d =
      DadosEmailLiberacao(dm_, chave, static_cast<int>(s.FieldByName(QStringLiteral("NUCLL")).AsInteger()));
  d.TextoEvento = cbEvento->currentText();
  // The request as this dialog stores it (the stored row may be written
  // only after the caller's transaction ends).
  d.DhSolicit = s.FieldByName(QStringLiteral("DHSOLICIT")).AsDateTime();
  d.VlrLimite = s.FieldByName(QStringLiteral("VLRLIMITE")).AsFloat();
  d.VlrAtual = s.FieldByName(QStringLiteral("VLRATUAL")).AsFloat();
  d.Observacao = s.FieldByName(QStringLiteral("OBSERVACAO")).AsString();
  d.NomeSolicitante =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT NOMEUSU FROM TSIUSU WHERE CODUSU = :CODUSU"),
                       {{QStringLiteral("CODUSU"), {s.FieldByName(QStringLiteral("CODUSUSOLICIT")).AsInteger(),
                                                      db::FieldType::Integer}}})
          .toString();
  TInfoEmail info;
  info.EmailRemetente =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT EMAIL FROM TSIUSU WHERE CODUSU = :CODUSU"),
                       {{QStringLiteral("CODUSU"), {s.FieldByName(QStringLiteral("CODUSUSOLICIT")).AsInteger(),
                                                      db::FieldType::Integer}}})
          .toString()
          .trimmed();
  info.Destinatario = destino;
  info.Assunto = AssuntoEmailLiberacao(d);
  info.Mensagem = MensagemEmailSolicitacao(d);
  DmEmail(dm_).EnviaEmail(info);
}

void TfrmSolicitLibLimite::GravaSolicitacao(db::Query& q) {
  const bool nova = q.State() == db::DataSetState::Insert;
  QList<QPair<QString, db::BoundValue>> valores;
  QStringList colunas, marcas, atribuicoes;
  static const QStringList kChave{QStringLiteral("NUCHAVE"), QStringLiteral("TABELA"), QStringLiteral("EVENTO"),
                                  QStringLiteral("SEQUENCIA"), QStringLiteral("NUCLL"), QStringLiteral("SEQCASCATA")};
  for (int i = 0; i < q.FieldCount(); ++i) {
    const db::Field& f = q.Fields(i);
    if (f.IsCalculated()) continue;
    const QString nome = f.FieldName().toUpper();
    valores.append({nome, {f.Value(), f.DataType()}});
    colunas << nome;
    marcas << QLatin1Char(':') + nome;
    if (!kChave.contains(nome)) atribuicoes << nome + QStringLiteral(" = :") + nome;
  }
  const QString insere = QStringLiteral("INSERT INTO TSILIB (%1) VALUES (%2)").arg(colunas.join(QLatin1String(", ")),
                                                                                   marcas.join(QLatin1String(", ")));
  const QString altera = QStringLiteral("UPDATE TSILIB SET %1 WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA"
                                        " AND EVENTO = :EVENTO AND SEQUENCIA = :SEQUENCIA AND NUCLL = :NUCLL"
                                        " AND SEQCASCATA = :SEQCASCATA")
                             .arg(atribuicoes.join(QLatin1String(", ")));
  dm_.GravaAutonoma([nova, valores, insere, altera](db::Connection& c) {
    if (nova) {
      try {
        c.Guarded([&] { c.ExecSQL(insere, valores); });
        return;
      } catch (const db::EKeyViolation&) {
        // Another session stored the same request meanwhile: this one's
        // values take its place.
      }
    }
    c.ExecSQL(altera, valores);
  });
}

void TfrmSolicitLibLimite::btnOKClick() {
  if (SomenteLeitura) return;
  db::Query& q = *queSolicitacao;
  if (!q.Active()) return;
  // A liberator chosen by hand must be one of the candidates (the one the
  // note or the rules gave stays as it is).
  if (cmbLiberador->isEnabled() && q.FieldByName(QStringLiteral("DHLIB")).IsNull() && LiberadorEscolhido() != 0 &&
      LiberadorEscolhido() != q.FieldByName(QStringLiteral("CODUSULIB")).AsInteger() &&
      queLiberadores->Lookup(QStringLiteral("CODUSU"), {LiberadorEscolhido()}, QStringLiteral("CODUSU")).isNull()) {
    cmbLiberador->setFocus();
    throw Exception(kMsgValida);
  }
  GravaCampos();
  // The request is stored apart from the caller's transaction: the caller
  // aborts (and undoes) its own operation afterwards, and the request stays
  // for the liberator.
  if (q.State() != db::DataSetState::Browse) GravaSolicitacao(q);
  confirmado_ = true;
  if (chkEnviarEmail->isChecked() && q.FieldByName(QStringLiteral("CODUSULIB")).AsInteger() != 0) {
    const QString titulo = windowTitle();
    setEnabled(false);
    setWindowTitle(QStringLiteral("Enviando E-mail"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A failed sending is told; the request stays stored.
    try {
      EnviaEmailSolicitacao();
    } catch (...) {
      ReportCurrentException();
    }
    QApplication::restoreOverrideCursor();
    setWindowTitle(titulo);
    setEnabled(true);
  }
  if (RegrasLidas && !RegrasRestantes.isEmpty())
    ui::ShowMessage(QStringLiteral(
        "A primeira solicitação não pode ser para múltiplos liberadores. Incluindo apenas uma solicitação."));
  // The row went to the database apart from this dataset (GravaSolicitacao).
  if (q.State() != db::DataSetState::Browse) q.Cancel();
  q.Close();
  if (isVisible()) accept();
  setResult(ui::mrOk);
}

void TfrmSolicitLibLimite::btnCancelaClick() {
  if (queSolicitacao->Active() && queSolicitacao->State() != db::DataSetState::Browse) queSolicitacao->Cancel();
  reject();
}

void SolicitaLiberacaoPorDialogo(qint64 NUCHAVE, int EVENTO, const QString& TABELA, num::Decimal VLRATUAL,
                                 num::Decimal VLRLIMITE, num::Decimal VLRTOTAL, int SEQUENCIA, const QString& OBSERVACAO,
                                 const QString& titulo, bool travaValorAtual) {
  TfrmSolicitLibLimite dlg;
  if (!titulo.isEmpty()) dlg.setWindowTitle(titulo);
  if (travaValorAtual && dlg.edtVlrAtual) {
    dlg.edtVlrAtual->setEnabled(false);
    dlg.edtVlrAtual->setStyleSheet(QStringLiteral("background-color: #c0c0c0;"));
  }
  dlg.SolicitarLiberacao(NUCHAVE, EVENTO, TABELA, VLRATUAL, VLRLIMITE, VLRTOTAL, SEQUENCIA, OBSERVACAO);
}
