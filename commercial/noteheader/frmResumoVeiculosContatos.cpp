// The header's vehicles (the list behind CODVEICULO, where new vehicles are
// registered), the driver's partner row, the partner's contacts (new ones
// registered with the partner's next code) and the note's multiple
// commissions, with the header field rules that tie them to the note.
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/f1DBSD.h"
#include "base/servicos/ConfereCNPJCPF.h"
#include "base/servicos/dmTGF.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace {
namespace frmResumoVeiculosContatos {

// A null or closed dataset, or one without the field, reads as 0. Callers can then treat a header
// that isn't open like one with no partner: in both cases quedTGFCTTBeforeInsert refuses the
// contact.
qint64 Int(const db::DataSet* ds, const char* campo) {
  if (!ds || !ds->Active()) return 0;
  const db::Field* f = ds->FindField(QLatin1String(campo));
  return f ? f->AsInteger() : 0;
}
// Has the same tolerance for text, giving an empty string. The trim lets padded columns be
// compared with one-letter codes such as "L".
QString Txt(const db::DataSet* ds, const char* campo) {
  if (!ds || !ds->Active()) return {};
  const db::Field* f = ds->FindField(QLatin1String(campo));
  return f ? f->AsString().trimmed() : QString();
}

// Chains a handler after the one a dataset event already has.
void Encadeia(db::DataSetEvent& evento, db::DataSetEvent novo) {
  db::DataSetEvent anterior = evento;
  evento = [anterior, novo](db::DataSet& d) {
    if (anterior) anterior(d);
    novo(d);
  };
}

// The contact insert's transaction (begun before its code is taken, ended
// once the row is written).
struct TransacaoContato {
  // Shared by the two handlers that quedTGFCTTBeforePost installs, so whichever of them runs ends
  // the same transaction.
  db::TransactionTicket ticket;
};

}  // namespace frmResumoVeiculosContatos
}  // namespace

namespace frv = frmResumoVeiculosContatos;

// Hooks the rules below to the vehicle, contact, commission and header datasets. The
// OnFieldsDefined handlers act when a dataset defines its fields; the header may already be open
// by then, so its fields are also wired directly at the end.
void TfrmResumo::LigaDadosCabecalhoV() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  // Vehicles.
  if (!quelTGFVEI) FiltraVeiculos();
  quelTGFVEI->RequestLive = true;
  quelTGFVEI->OnNewRecord = [this](db::DataSet& d) { quelTGFVEINewRecord(d); };
  quelTGFVEI->BeforePost = [this](db::DataSet& d) { quelTGFVEIBeforePost(d); };
  // Vehicles are only registered here, never edited nor deleted.
  quelTGFVEI->BeforeEdit = [](db::DataSet&) { throw EAbort(); };
  quelTGFVEI->BeforeDelete = [](db::DataSet&) { throw EAbort(); };
  quelTGFVEI->OnFieldsDefined = [](db::DataSet& d) {
    // NOME is calculated by quelTGFVEICalcFields and isn't a column of the table. The check keeps
    // it from being added twice if the fields are defined again.
    if (!d.FindField(QStringLiteral("NOME"))) d.AddCalcField(QStringLiteral("NOME"), db::FieldType::String, 60).DisplayLabel =
        QStringLiteral("Nome/Razão Social");
    const std::pair<const char*, const char*> rotulos[] = {
        {"PLACA", "Placa"},          {"MARCAMODELO", "Marca/Modelo"}, {"COR", "Cor"},
        {"EMPPARC", "Emp./Parc."},   {"PROPRIO", "Próprio"},          {"CODVEICULO", "Código"},
        {"ANOFABRIC", "Ano Fabric."}, {"VIATRANSP", "Via Transp."},  {"COMBUSTIVEL", "Combustível"},
        {"EMITEEXPED", "Emite Exped."}, {"CODPARC", "Cód.Proprietário"}, {"CODCID", "Cidade"},
        {"ATIVO", "Ativo"},          {"CATEGORIA", "Categoria"},      {"CODMOTORISTA", "Motorista"},
        {"ANTT", "RNTC"}};
    // A name in the list that the query didn't bring is skipped, so the list may be wider than the
    // SELECT.
    for (const auto& [nome, rotulo] : rotulos)
      if (db::Field* f = d.FindField(QLatin1String(nome))) f->DisplayLabel = QString::fromUtf8(rotulo);
    if (db::Field* f = d.FindField(QStringLiteral("EMPPARC")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        // Changes the shown text and leaves the stored letter alone. Whatever isn't "E", an empty
        // value included, shows as Parceiro.
        t = c.AsString().trimmed() == QLatin1String("E") ? QStringLiteral("Empresa") : QStringLiteral("Parceiro");
      };
  };
  quelTGFVEI->OnCalcFields = [this](db::DataSet& d) { quelTGFVEICalcFields(d); };
  // Contacts: the partner's active ones, latest phone first.
  quedTGFCTT->Close();
  quedTGFCTT->SQL = QStringList{QStringLiteral("SELECT * FROM TGFCTT WHERE CODPARC = :CODPARC AND ATIVO = 'S'"),
                                QStringLiteral("ORDER BY TELEFONE DESC")};
  quedTGFCTT->RequestLive = true;
  // The four handlers follow a new contact in this order: the partner check, the defaults with
  // code 0, the real code under a transaction, and the refresh after the write.
  quedTGFCTT->BeforeInsert = [this](db::DataSet& d) { quedTGFCTTBeforeInsert(d); };
  quedTGFCTT->OnNewRecord = [this](db::DataSet& d) { quedTGFCTTNewRecord(d); };
  quedTGFCTT->BeforePost = [this](db::DataSet& d) { quedTGFCTTBeforePost(d); };
  quedTGFCTT->AfterPost = [this](db::DataSet& d) { quedTGFCTTAfterPost(d); };
  // Commissions.
  queTGFCCM->RequestLive = true;
  queTGFCCM->OnFieldsDefined = [](db::DataSet& d) {
    if (!d.FindField(QStringLiteral("VENDEDOR"))) d.AddCalcField(QStringLiteral("VENDEDOR"), db::FieldType::String, 40);
    // Everything is hidden first and then the four listed fields are shown, so a column added to
    // the query stays out of the grid until it is listed here.
    for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).Visible = false;
    for (const auto& [nome, rotulo] : {std::pair{"CODVEND", "Cód.Vendedor"}, std::pair{"VENDEDOR", "Vendedor"},
                                       std::pair{"PERCCOM", "% Comissão"}, std::pair{"OBS", "Observação"}})
      if (db::Field* f = d.FindField(QLatin1String(nome))) {
        f->Visible = true;
        f->DisplayLabel = QString::fromUtf8(rotulo);
      }
    // VENDEDOR is derived from CODVEND, so the user changes the code and not the name.
    if (db::Field* v = d.FindField(QStringLiteral("VENDEDOR"))) v->ReadOnly = true;
  };
  // The seller's name beside the code.
  queTGFCCM->OnCalcFields = [this](db::DataSet& d) {
    if (!Dm()) return;
    // Runs one SELECT for each row calculated, so the cost grows with the number of commissions
    // shown.
    d.FieldByName(QStringLiteral("VENDEDOR"))
        .SetAsString(Dm()->dba
                         .SelectValue(QStringLiteral("SELECT APELIDO FROM TGFVEN WHERE CODVEND = :CODVEND"),
                                      {{QStringLiteral("CODVEND"), conv::Int(d.FieldByName(QStringLiteral("CODVEND")).AsInteger())}})
                         .toString()
                         .trimmed());
  };
  queTGFCCM->OnNewRecord = [this](db::DataSet& d) { queTGFCCMNewRecord(d); };
  // The letter tells VerificaDireitoComissao which right to ask for. These run in the Before
  // events, so a refusal thrown there stops the operation before the dataset enters it.
  queTGFCCM->BeforeInsert = [this](db::DataSet&) { VerificaDireitoComissao('I'); };
  queTGFCCM->BeforeEdit = [this](db::DataSet&) { VerificaDireitoComissao('A'); };
  queTGFCCM->BeforeDelete = [this](db::DataSet&) { VerificaDireitoComissao('E'); };
  queTGFCCM->BeforePost = [this](db::DataSet& d) { queTGFCCMBeforePost(d); };
  queTGFCCM->AfterPost = [this](db::DataSet& d) { queTGFCCMAfterPost(d); };
  // The header's vehicle fields.
  auto ligaCampos = [this](db::DataSet& d) {
    const struct {
      const char* nome;
      void (TfrmResumo::*fn)(db::Field&);
    } regras[] = {{"CODVEICULO", &TfrmResumo::queTGFCABCODVEICULOChange},
                  {"PLACA", &TfrmResumo::queTGFCABPLACAChange},
                  {"CODMOTORISTA", &TfrmResumo::queTGFCABCODMOTORISTAChange}};
    for (const auto& r : regras) {
      db::Field* f = d.FindField(QLatin1String(r.nome));
      // The set remembers which fields are already wired. Without it, a second pass over the same
      // field would wrap the handler around itself and run the rule twice for one change.
      if (!f || camposLigadosV_.contains(f)) continue;
      camposLigadosV_.insert(f);
      auto anterior = f->OnChange;
      // Copied out because r refers to an element of the local array, which is gone by the time
      // the handler runs.
      auto fn = r.fn;
      // Whatever handler the field had runs first, then the rule of this file.
      f->OnChange = [this, anterior, fn](db::Field& c) {
        if (anterior) anterior(c);
        (this->*fn)(c);
      };
    }
  };
  // The header's earlier handler is kept and called first, so the fields it adds or sets up are in
  // place before ligaCampos looks for them.
  const db::DataSetEvent definidos = queTGFCAB->OnFieldsDefined;
  queTGFCAB->OnFieldsDefined = [definidos, ligaCampos](db::DataSet& d) {
    if (definidos) definidos(d);
    ligaCampos(d);
  };
  // With the header already open, its fields were defined before the handler above existed, so
  // they are wired now.
  if (queTGFCAB->Active()) ligaCampos(*queTGFCAB);
}

// ---- vehicles ---------------------------------------------------------------------------------

void TfrmResumo::quelTGFVEINewRecord(db::DataSet& d) {
  const struct {
    const char *campo, *valor;
  } padroes[] = {{"VIATRANSP", "R"}, {"COMBUSTIVEL", "G"}, {"PROPRIO", "N"}, {"EMITEEXPED", "N"}, {"EMPPARC", "P"}};
  for (const auto& p : padroes) d.FieldByName(QLatin1String(p.campo)).SetAsString(QLatin1String(p.valor));
  // With PROPRIO set to "N" above, CODPARC means a partner, so the header's partner is offered as
  // owner. If PROPRIO becomes "S", the same field is read as a company code (see
  // quelTGFVEICalcFields).
  d.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(frv::Int(queTGFCAB, "CODPARC"));
  d.FieldByName(QStringLiteral("CODCID")).SetAsInteger(0);
  d.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("S"));
}

// Takes the vehicle code at the last moment, when the row is about to be written, so an insert
// that is given up uses no code.
void TfrmResumo::quelTGFVEIBeforePost(db::DataSet& d) {
  if (d.State() != db::DataSetState::Insert) return;
  qint64 codigo = 0;
  // A failure in PegaCodigo leaves codigo at 0, and the test below turns it into the user's
  // message, the same one as for a code that isn't positive.
  Ignora("TfrmResumo::quelTGFVEIBeforePost", "no code is answered by the message below",
         [&] { codigo = Dm()->PegaCodigo(QStringLiteral("TGFVEI"), QStringLiteral("CODVEICULO"), 0, 0); });
  if (codigo <= 0) throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão."));
  d.FieldByName(QStringLiteral("CODVEICULO")).SetAsInteger(codigo);
}

// Fills NOME for display. A row still being inserted is left out, since its owner and PROPRIO may
// yet change.
void TfrmResumo::quelTGFVEICalcFields(db::DataSet& d) {
  db::Field* nome = d.FindField(QStringLiteral("NOME"));
  if (!nome || d.State() == db::DataSetState::Insert || !Dm()) return;
  // The owner's name: a partner's, or for an own vehicle the company whose
  // code the vehicle keeps in CODPARC; the code is bound.
  const qint64 dono = d.FieldByName(QStringLiteral("CODPARC")).AsInteger();
  const bool proprio = d.FieldByName(QStringLiteral("PROPRIO")).AsString().trimmed() == QLatin1String("S");
  // A column name can't be a bound parameter, so it is chosen here between two literals and joined
  // to the text.
  const QString coluna = dmTGF().UsaRazaoSocial() ? QStringLiteral("RAZAOSOCIAL") : QStringLiteral("NOMEPARC");
  // For example, CODPARC 2 with PROPRIO "S" reads company 2 from TSIEMP, while the same 2 with "N"
  // reads partner 2 from TGFPAR. The parameter is called :CODPARC in both, so one binding serves
  // either query.
  const QString sql = proprio ? QStringLiteral("SELECT NOMEFANTASIA AS NOME FROM TSIEMP WHERE TSIEMP.CODEMP = :CODPARC")
                              : QStringLiteral("SELECT ") + coluna +
                                    QStringLiteral(" AS NOME FROM TGFPAR WHERE TGFPAR.CODPARC = :CODPARC");
  nome->SetAsString(Dm()->dba.SelectValue(sql, {{QStringLiteral("CODPARC"), conv::Int(dono)}}).toString().trimmed());
}

// ---- contacts ---------------------------------------------------------------------------------

void TfrmResumo::quedTGFCTTBeforeInsert(db::DataSet&) {
  // Without a partner there is no row to lock and no contact code to count from, so the insert is
  // stopped before it begins.
  if (frv::Int(queTGFCAB, "CODPARC") == 0) throw Exception(QStringLiteral("Informe o parceiro primeiro."));
}

void TfrmResumo::quedTGFCTTNewRecord(db::DataSet& d) {
  d.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(frv::Int(queTGFCAB, "CODPARC"));
  d.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("S"));
  // Zero marks a contact whose code hasn't been taken yet; quedTGFCTTBeforePost tests for it.
  d.FieldByName(QStringLiteral("CODCONTATO")).SetAsInteger(0);
}

// Checks the CPF and, for a new contact, opens a transaction that outlives this method. It is
// ended by one of two temporary handlers, AfterPost or OnPostError, each of which puts the
// dataset's own handlers back.
void TfrmResumo::quedTGFCTTBeforePost(db::DataSet& d) {
  TDmTSI* dm = Dm();
  const QString cpf = d.FindField(QStringLiteral("CPF")) ? d.FieldByName(QStringLiteral("CPF")).AsString().trimmed() : QString();
  if (!cpf.isEmpty() && !ConfereCNPJCPF(cpf)) throw Exception(QStringLiteral("CNPJ/CPF inválido!"));
  // An edit, or an insert that already carries a code, goes on to the write without the lock and
  // the transaction set up below.
  if (!dm || d.State() != db::DataSetState::Insert || d.FieldByName(QStringLiteral("CODCONTATO")).AsInteger() != 0)
    return;
  // The partner's row stays locked until the contact is written, so a
  // second user waits and then takes the code after this one.
  db::Connection& c = dm->dba;
  auto t = std::make_shared<frv::TransacaoContato>();
  t->ticket = c.Begin();
  try {
    // (the partner's next code, read once its row is locked)
    d.FieldByName(QStringLiteral("CODCONTATO"))
        .SetAsInteger(dm->UltimoCodContato(d.FieldByName(QStringLiteral("CODPARC")).AsInteger()));
  } catch (...) {
    // The temporary handlers aren't installed yet, so nothing else would end the transaction and
    // release the partner's row.
    c.Rollback(t->ticket);
    throw;
  }
  // The write ends the transaction: committed after it, undone on failure.
  const db::DataSetEvent depois = d.AfterPost;
  const db::DataSet::ErrorEvent erro = d.OnPostError;
  db::Connection* con = &c;
  // Wraps the AfterPost set in LigaDadosCabecalhoV, which closes and reopens the contacts. It
  // therefore runs last, once the row is committed and the dataset's own handlers are back.
  d.AfterPost = [con, t, depois, erro](db::DataSet& ds) {
    // (copied first: putting the handlers back frees this one)
    db::Connection* cc = con;
    const auto tt = t;
    const db::DataSetEvent dd = depois;
    ds.OnPostError = erro;
    ds.AfterPost = dd;
    cc->Commit(tt->ticket);
    if (dd) dd(ds);
  };
  d.OnPostError = [con, t, depois, erro](db::DataSet& ds, const std::exception& e) {
    db::Connection* cc = con;
    const auto tt = t;
    const db::DataSet::ErrorEvent ee = erro;
    // The captured depois is used before OnPostError is replaced, because that replacement frees
    // this handler and its captures. What is needed afterwards comes from the local copies.
    ds.AfterPost = depois;
    ds.OnPostError = ee;
    cc->Rollback(tt->ticket);
    // Back to 0 so that the next attempt passes the test in quedTGFCTTBeforePost and takes a fresh
    // code. With the old value left, the retry would skip the lock and could use a code another
    // user has taken meanwhile.
    ds.FieldByName(QStringLiteral("CODCONTATO")).SetAsInteger(0);
    if (ee) ee(ds, e);
  };
}

// Reads the contacts again, so the new row falls into the phone order. A contact saved with ATIVO
// other than "S" leaves the list here.
void TfrmResumo::quedTGFCTTAfterPost(db::DataSet& d) {
  d.Close();
  d.Open();
}

// ---- commissions ------------------------------------------------------------------------------

void TfrmResumo::queTGFCCMNewRecord(db::DataSet& d) {
  d.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
}

void TfrmResumo::VerificaDireitoComissao(char operacao) {
  if (frv::Txt(queTGFCAB, "STATUSNOTA") != QLatin1String("L")) return;
  // Either right will do for an insert, so a user who may change the note can add a commission
  // without the right to include.
  if (operacao == 'I' && !PodeIncluir() && !PodeAlterar())
    throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
  if (operacao == 'A' && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  if (operacao == 'E' && !PodeExcluir()) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
  // The operation type can forbid the change even to a user with the right, unless
  // AlteraNotaConfirmada is set.
  if (CampoTOP(QStringLiteral("ALTNFCONF")) == QLatin1String("N") && !(Dm() && Dm()->AlteraNotaConfirmada))
    throw Exception(QStringLiteral("Alteração proibida pelo Tipo de Operação."));
}

void TfrmResumo::queTGFCCMBeforePost(db::DataSet& d) {
  if (d.FieldByName(QStringLiteral("PERCCOM")).AsFloat() == 0)
    throw Exception(QStringLiteral("Percentual de comissão deve ser informado."));
  if (d.FieldByName(QStringLiteral("CODVEND")).AsInteger() == 0)
    throw Exception(QStringLiteral("Vendedor deve ser informado."));
  // Remembered here because the dataset is no longer in Insert state when AfterPost runs.
  comissaoInserida_ = d.State() == db::DataSetState::Insert;
  // The next number within the note: a highest SEQUENCIA of 3 gives 4, and a note with no
  // commission gives 0 + 1 = 1. An edited row keeps its number.
  if (comissaoInserida_)
    d.FieldByName(QStringLiteral("SEQUENCIA"))
        .SetAsInteger(Dm()->dba
                          .SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) FROM TGFCCM WHERE NUNOTA = :NUNOTA"),
                                       conv::Nota(NuNota()))
                          .toLongLong() +
                      1);
}

void TfrmResumo::queTGFCCMAfterPost(db::DataSet& d) {
  if (!comissaoInserida_) return;
  comissaoInserida_ = false;
  // Saved before the Close, which drops the current row. Locate then uses it to return to the
  // seller just entered.
  const qint64 vendedor = d.FieldByName(QStringLiteral("CODVEND")).AsInteger();
  d.Close();
  d.Open();
  d.Locate(QStringLiteral("CODVEND"), {vendedor});
}

void TfrmResumo::popLancComissaoMultClick() {
  VerificaAlteracaoPermitida();
  // The panel is built on first use and kept; later clicks just show it again.
  if (!panComissao_) {
    panComissao_ = new QWidget(this);
    panComissao_->setObjectName(QStringLiteral("panComissao"));
    panComissao_->resize(560, 220);
    auto* lay = new QVBoxLayout(panComissao_);
    auto* nav = new TDBNavegador(panComissao_);
    nav->SetDataSet(queTGFCCM);
    lay->addWidget(nav);
    auto* grade = new TTovGrade(panComissao_);
    grade->setObjectName(QStringLiteral("griComissao"));
    grade->SetDataSet(queTGFCCM);
    lay->addWidget(grade, 1);
  }
  if (!queTGFCCM->Active()) {
    queTGFCCM->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
    queTGFCCM->Open();
  }
  panComissao_->show();
  panComissao_->raise();
}

// ---- header fields ----------------------------------------------------------------------------

void TfrmResumo::queTGFCABCODVEICULOChange(db::Field& campo) {
  // The vehicle's data is copied while the header is being edited or inserted. In other states the
  // fields are left alone and the change is just passed on.
  const bool editando = queTGFCAB->State() == db::DataSetState::Edit || queTGFCAB->State() == db::DataSetState::Insert;
  if (editando && campo.AsInteger() != 0) {
    AbreVeiculos();
    if (quelTGFVEI->Locate(QStringLiteral("CODVEICULO"), {campo.AsInteger()})) {
      if (db::Field* antt = queTGFCAB->FindField(QStringLiteral("ANTT")))
        antt->SetAsString(quelTGFVEI->FieldByName(QStringLiteral("ANTT")).AsString());
      // ANTT is copied even when empty, so nothing of the former vehicle stays. The driver is
      // replaced only when the vehicle names one, which keeps a driver typed by hand.
      const qint64 motorista = quelTGFVEI->FieldByName(QStringLiteral("CODMOTORISTA")).AsInteger();
      if (db::Field* m = queTGFCAB->FindField(QStringLiteral("CODMOTORISTA")); m && motorista != 0)
        m->SetAsInteger(motorista);
    }
  }
  // Called after the copies, so the general handling of a header change sees the vehicle's ANTT
  // and driver already in place.
  CampoCabChanged(&campo);
}

// Puts the plate in capitals. "abc1d23" is written back as "ABC1D23"; a plate already in capitals
// returns at once.
void TfrmResumo::queTGFCABPLACAChange(db::Field& campo) {
  const QString maiuscula = campo.AsString().toUpper();
  if (maiuscula == campo.AsString()) return;
  // The handler is taken off while the field is written, so the write doesn't call this method
  // again. It is kept in a local variable because it is the very handler now running, and it goes
  // back on both paths.
  auto evento = std::move(campo.OnChange);
  campo.OnChange = nullptr;
  try {
    campo.SetAsString(maiuscula);
  } catch (...) {
    campo.OnChange = std::move(evento);
    throw;
  }
  campo.OnChange = std::move(evento);
}

// Reopens the partner row of the driver for the new code before the change is passed on. A driver
// set by queTGFCABCODVEICULOChange comes through here too, as it writes the same field.
void TfrmResumo::queTGFCABCODMOTORISTAChange(db::Field& campo) {
  AbreComParametro(*quedcliMotorista, campo.AsInteger());
  CampoCabChanged(&campo);
}
