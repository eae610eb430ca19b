#include "fiscal/forms/frmAjustesApuracao.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QFormLayout>
#include <QFrame>
#include <QSplitter>
#include <optional>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/tovrSubForm.h"
#include "base/security/modeloMenu.h"
#include "fiscal/efd/DmLIV.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"

namespace frmAjustesApuracao {

// The name of a code from its table (empty for none).
QString Nome(db::Connection& c, const char* sql, qint64 codigo) {
  return conv::Linha(c, QString::fromLatin1(sql), {{QStringLiteral("C"), conv::Int(codigo)}})
      .value(QStringLiteral("NOME"))
      .toString()
      .trimmed();
}

// How often a new note claims its order again before the refusal reaches
// the user.
constexpr int kTentativas = 20;

// The notes of an adjustment. A note left without its order takes the next
// one of the adjustment; two users adding notes at once both read the same
// greatest order, so when the key refuses the write because another note
// took that order in the meantime, the order is claimed again. An order the
// user typed, or the note itself already in the adjustment, is refused.
class QueryNotas : public TTovQuery {
 public:
  QueryNotas(QObject* parent, db::Connection* c, TdmLIV& liv) : TTovQuery(parent, c), liv_(liv) {}

  // Gives the record the next order of its adjustment.
  void ReclamaOrdem(db::DataSet& ds) {
    reclamada_ = Proxima(ds.FieldByName(QStringLiteral("NUAJA")).AsInteger());
    ds.FieldByName(QStringLiteral("SEQAJA")).SetAsInteger(*reclamada_);
  }

 protected:
  void InternalInsert(Row& values, const std::vector<bool>& assigned) override {
    auto valor = [&](const char* campo) { return values[FieldByName(QLatin1String(campo)).Index()]; };
    // The order is ours to change only while it is the one claimed for it.
    const bool reclamada = reclamada_ && valor("SEQAJA").toInt() == *reclamada_;
    reclamada_.reset();
    for (int tentativa = 1;; ++tentativa) {
      try {
        Database().Guarded([&] { TTovQuery::InternalInsert(values, assigned); });
        return;
      } catch (const db::EKeyViolation&) {
        if (!reclamada || tentativa >= kTentativas) throw;
        const bool existe = !conv::Linhas(Database(),
                                          QStringLiteral("SELECT 1 AS X FROM TGFAJN WHERE NUAJA = :A AND NUNOTA = :N "
                                                         "AND SEQUENCIA = :S"),
                                          {{QStringLiteral("A"), conv::Int(valor("NUAJA").toLongLong())},
                                           {QStringLiteral("N"), conv::Int(valor("NUNOTA").toLongLong())},
                                           {QStringLiteral("S"), conv::Int(valor("SEQUENCIA").toLongLong())}})
                                 .isEmpty();
        if (existe) throw;
        values[FieldByName(QStringLiteral("SEQAJA")).Index()] = Proxima(valor("NUAJA").toLongLong());
      }
    }
  }

 private:
  int Proxima(qint64 nuaja) {
    const int seq = liv_.MaxSeqAJN(nuaja) + 1;
    if (liv_.AposLerSequencia) liv_.AposLerSequencia();
    return seq;
  }

  TdmLIV& liv_;
  std::optional<int> reclamada_;
};

}  // namespace frmAjustesApuracao

TfrmAjustesApuracao::TfrmAjustesApuracao(QWidget* parent) : Tf1DBSD(parent) {
  setObjectName(QStringLiteral("frmAjustesApuracao"));
  setWindowTitle(QStringLiteral("Ajustes da Apuração"));
  TDmTSI& dm = DmTSI();
  dmLIV = new TdmLIV(dm.dba, this);
  dsetSingle->SQL = {
      QStringLiteral("SELECT NUAJA, CODEMP, DTREF, CODUF, TIPIMPOSTO, TIPAPURACAO, SEQUENCIA, CODOBSPADRAO, TIPAJUSTE,"),
      QStringLiteral("  DEBESP, NUMDA, NUMPROCESSO, ORIGPROCESSO, DESCRPROCESSO, OBSERVACAO, VLRAJUSTE, CODUSU, DTALTER"),
      QStringLiteral("FROM TGFAJA"), QStringLiteral("ORDER BY CODEMP, DTREF, CODUF, TIPIMPOSTO, TIPAPURACAO, SEQUENCIA")};
  // The names beside the codes, calculated: only TGFAJA's own columns are
  // read and written.
  dsetSingle->AddCalcField(QStringLiteral("UF"), db::FieldType::String, 2);
  dsetSingle->AddCalcField(QStringLiteral("OBSPADRAO"), db::FieldType::String, 200);
  db::Connection* con = &dm.dba;
  dsetSingle->OnCalcFields = [con](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("UF")).SetAsString(
        frmAjustesApuracao::Nome(*con, "SELECT UF AS NOME FROM TSIUFS WHERE CODUF = :C",
                                 ds.FieldByName(QStringLiteral("CODUF")).AsInteger()));
    ds.FieldByName(QStringLiteral("OBSPADRAO")).SetAsString(
        frmAjustesApuracao::Nome(*con, "SELECT OBSERVACAO AS NOME FROM TGFOBS WHERE CODOBSPADRAO = :C",
                                 ds.FieldByName(QStringLiteral("CODOBSPADRAO")).AsInteger()));
  };
  dsetSingle->RequestLive = true;
  Tabela = QStringLiteral("TGFAJA");
  OrdemAtual = QStringLiteral("NUAJA");

  // The adjustment's fields.
  auto* colunas = new QHBoxLayout;
  auto* form = new QFormLayout;
  auto* form2 = new QFormLayout;
  colunas->addLayout(form);
  colunas->addLayout(form2);
  auto campo = [this, &form](const char* rotulo, const char* nome) {
    auto* e = new TTovDBEdit(pnldbs11);
    e->setObjectName(QStringLiteral("edt") + QLatin1String(nome));
    e->SetDataSet(dsetSingle);
    e->SetDataField(QLatin1String(nome));
    form->addRow(QString::fromUtf8(rotulo), e);
    return e;
  };
  campo("Nro. Ajuste:", "NUAJA");
  campo("Empresa:", "CODEMP");
  campo("Referência:", "DTREF");
  campo("Cód. UF:", "CODUF");
  campo("UF:", "UF")->setReadOnly(true);
  campo("Imposto (C/S/I):", "TIPIMPOSTO");
  campo("Linha da apuração:", "TIPAPURACAO");
  campo("Sequência:", "SEQUENCIA");
  campo("Obs. padrão:", "CODOBSPADRAO");
  campo("Texto da obs.:", "OBSPADRAO")->setReadOnly(true);
  form = form2;
  campo("Tipo de ajuste:", "TIPAJUSTE");
  campo("Débito especial:", "DEBESP");
  campo("Nro. DA:", "NUMDA");
  campo("Nro. Processo:", "NUMPROCESSO");
  campo("Origem processo:", "ORIGPROCESSO");
  campo("Descr. processo:", "DESCRPROCESSO");
  campo("Observação:", "OBSERVACAO");
  campo("Valor:", "VLRAJUSTE");
  new QVBoxLayout(pnldbs11);
  static_cast<QBoxLayout*>(pnldbs11->layout())->addLayout(colunas);
  spl1->setSizes({260, 240});

  // The notes of the adjustment.
  auto* notas = new frmAjustesApuracao::QueryNotas(this, &dm.dba, *dmLIV);
  queNotas = notas;
  queNotas->setObjectName(QStringLiteral("queNotas"));
  queNotas->SQL = {QStringLiteral("SELECT NUAJA, SEQAJA, NUNOTA, SEQUENCIA, VLRAJUSTE, CODPARC, NUMDOC, DTDOC,"),
                   QStringLiteral("  SERIENOTA, CODMODDOC, CODUSU, DTALTER"),
                   QStringLiteral("FROM TGFAJN"), QStringLiteral("WHERE NUAJA = :NUAJA"),
                   QStringLiteral("ORDER BY SEQAJA")};
  queNotas->AddCalcField(QStringLiteral("NOMEPARC"), db::FieldType::String, 100);
  queNotas->OnCalcFields = [con](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("NOMEPARC")).SetAsString(
        frmAjustesApuracao::Nome(*con, "SELECT NOMEPARC AS NOME FROM TGFPAR WHERE CODPARC = :C",
                                 ds.FieldByName(QStringLiteral("CODPARC")).AsInteger()));
  };
  queNotas->RequestLive = true;
  // The labels and forms the notes are typed with.
  queNotas->OnFieldsDefined = [](db::DataSet& ds) {
    const struct {
      const char* campo;
      const char* rotulo;
    } rotulos[] = {{"CODPARC", "Cód.Parceiro"},        {"NUMDOC", "Num.Docto"},   {"DTDOC", "Dt. do Docto"},
                   {"SERIENOTA", "Série"},             {"CODMODDOC", "Modelo de Documento"},
                   {"NUNOTA", "Nro. Único"},           {"SEQUENCIA", "Seq. Item"}, {"VLRAJUSTE", "Valor"},
                   {"SEQAJA", "Ordem"},                {"NOMEPARC", "Nome do Parceiro"},
                   {"NUAJA", "Nro. Ajuste"},           {"DTALTER", "Dh. Alteração"}};
    for (const auto& r : rotulos)
      if (db::Field* f = ds.FindField(QString::fromLatin1(r.campo))) f->DisplayLabel = QString::fromUtf8(r.rotulo);
    if (db::Field* f = ds.FindField(QStringLiteral("DTDOC"))) f->DisplayFormat = QStringLiteral("dd/mm/yyyy");
  };
  queNotas->OnNewRecord = [this](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("NUAJA")).SetValue(dsetSingle->FieldByName(QStringLiteral("NUAJA")).Value());
    ds.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(0);
  };
  queNotas->BeforePost = [notas](db::DataSet& ds) {
    if (ds.FieldByName(QStringLiteral("SEQAJA")).IsNull()) notas->ReclamaOrdem(ds);
    ds.FieldByName(QStringLiteral("DTALTER")).SetValue(QDateTime::currentDateTime());
  };
  griNotas = new TTovGrade(pnlDBS2);
  griNotas->setObjectName(QStringLiteral("griNotas"));
  griNotas->SetDataSet(queNotas);
  static_cast<QBoxLayout*>(pnlDBS2->layout())->insertWidget(1, griNotas, 1);
  FormCreate();
}

TfrmAjustesApuracao::~TfrmAjustesApuracao() = default;

void TfrmAjustesApuracao::FormCreate() {
  Tf1DBSD::FormCreate();
  CamposChave[0] = QStringLiteral("NUAJA");
  UsaNumeracao = true;
  dbn3->SetDataSet(queNotas);
  // The navigator follows the notes as they open, move and change state.
  const auto atualiza = [this] { dbn3->AtualizaBotoes(); };
  connect(queNotas, &db::DataSet::StateChanged, dbn3, atualiza);
  connect(queNotas, &db::DataSet::CurrentRowChanged, dbn3, atualiza);
  connect(queNotas, &db::DataSet::ModelReset, dbn3, atualiza);
  SegueMestre(*dsetSingle, queNotas, [this] { AbreNotas(); }, true);
  dsetSingle->Open();
  AbreNotas();
}

void TfrmAjustesApuracao::dsetSingleBeforePost() {
  Tf1DBSD::dsetSingleBeforePost();
  dsetSingle->FieldByName(QStringLiteral("DTALTER")).SetValue(QDateTime::currentDateTime());
}

void TfrmAjustesApuracao::AbreNotas() {
  queNotas->Close();
  const bool temAjuste = dsetSingle->Active() && !dsetSingle->IsEmpty() &&
                         !dsetSingle->FieldByName(QStringLiteral("NUAJA")).IsNull();
  queNotas->ParamByName(QStringLiteral("NUAJA")).SetAsInteger(
      temAjuste ? dsetSingle->FieldByName(QStringLiteral("NUAJA")).AsInteger() : -1);
  queNotas->Open();
}

namespace fiscal {
void RegistraTelaAjustesApuracao(TModeloMenu& modelo) {
  modelo.RegistraTela(18, 18121, {QStringLiteral("Fiscal"), QStringLiteral("Ajustes da Apuração...")},
                      QStringLiteral("TfrmAjustesApuracao"));
  ui::RegistraClasse(QStringLiteral("TfrmAjustesApuracao"),
                     [](QWidget* p) -> QWidget* { return new TfrmAjustesApuracao(p); });
}
}  // namespace fiscal
