// Address registers of the central data module: the editable datasets of
// streets (TSIEND), neighbourhoods (TSIBAI) and cities (TSICID) that forms use
// to show an address and to add a missing name on the spot, the rules that
// number and stamp every new row, the not-in-list handlers of the lookup
// combos and a few small address lookups. Existing rows are never changed or
// deleted through these datasets: their maintenance screens do that.
#include "base/tsi/Enderecos.h"

#include <initializer_list>

#include "base/DmTSI.h"
#include "base/tsi/Numeracao.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"

namespace {

// Each register dataset is defined on the code 0 (no row) and reopened on one
// code by rewriting its key line.
const QStringList& SqlRua() {
  static const QStringList sql{QStringLiteral("SELECT"),       QStringLiteral("  NOMEEND,"),
                               QStringLiteral("  CODEND,"),    QStringLiteral("  TIPO,"),
                               QStringLiteral("  DTALTER"),    QStringLiteral("FROM TSIEND"),
                               QStringLiteral("WHERE CODEND = 0")};
  return sql;
}

const QStringList& SqlBairro() {
  static const QStringList sql{QStringLiteral("SELECT"),    QStringLiteral("  NOMEBAI,"),
                               QStringLiteral("  CODBAI,"), QStringLiteral("  CODREG,"),
                               QStringLiteral("  DTALTER"), QStringLiteral("FROM TSIBAI"),
                               QStringLiteral("WHERE CODBAI = 0")};
  return sql;
}

const QStringList& SqlCidade() {
  static const QStringList sql{QStringLiteral("SELECT"),       QStringLiteral("  NOMECID,"),
                               QStringLiteral("  CODCID,"),    QStringLiteral("  UF,"),
                               QStringLiteral("  DDD,"),       QStringLiteral("  CODREG,"),
                               QStringLiteral("  DISTANCIA,"), QStringLiteral("  DTALTER"),
                               QStringLiteral("FROM TSICID"),  QStringLiteral("WHERE CODCID = 0")};
  return sql;
}

// Index of the key line: the last line, from the end down to the second,
// that holds the mark; 0 when none does.
int LinhaChave(const QStringList& sql, const QString& marca) {
  for (int i = sql.size() - 1; i >= 1; --i)
    if (sql[i].contains(marca)) return i;
  return 0;
}

// Key line of the street datasets (all five share the same text).
int LinhaChaveRua() {
  static const int linha = LinhaChave(SqlRua(), QStringLiteral("CODEND ="));
  return linha;
}

db::Query* NovaQuery(QObject* dono, db::Connection* banco, const char* nome, const QStringList& sql) {
  auto* q = new db::Query(dono, banco);
  q->setObjectName(QLatin1String(nome));
  q->SQL = sql;
  return q;
}

// Persistent fields: types and sizes come from the database at open.
void CamposRua(db::Query& q) {
  q.AddField(QStringLiteral("NOMEEND"), db::FieldType::Unknown, 0, true).DisplayLabel = QStringLiteral("Nome");
  q.AddField(QStringLiteral("CODEND"), db::FieldType::Unknown);
  q.AddField(QStringLiteral("TIPO"), db::FieldType::Unknown).DisplayLabel = QStringLiteral("Tipo");
  q.AddField(QStringLiteral("DTALTER"), db::FieldType::Unknown);
}

void CamposBairro(db::Query& q) {
  q.AddField(QStringLiteral("NOMEBAI"), db::FieldType::Unknown, 0, true).DisplayLabel = QStringLiteral("Nome");
  q.AddField(QStringLiteral("CODBAI"), db::FieldType::Unknown);
  q.AddField(QStringLiteral("CODREG"), db::FieldType::Unknown);
  q.AddField(QStringLiteral("DTALTER"), db::FieldType::Unknown);
}

void CamposCidade(db::Query& q) {
  q.AddField(QStringLiteral("NOMECID"), db::FieldType::Unknown, 0, true).DisplayLabel =
      QStringLiteral("Nome da Cidade");
  q.AddField(QStringLiteral("CODCID"), db::FieldType::Unknown);
  q.AddField(QStringLiteral("UF"), db::FieldType::Unknown, 0, true);
  q.AddField(QStringLiteral("DDD"), db::FieldType::Unknown);
  q.AddField(QStringLiteral("CODREG"), db::FieldType::Unknown);
  q.AddField(QStringLiteral("DISTANCIA"), db::FieldType::Unknown);
  q.AddField(QStringLiteral("DTALTER"), db::FieldType::Unknown);
}

// Posts a row appended by this module's own handlers. A failed post drops
// the row and rolls back the transaction the register started for it (a
// transaction of the caller stays for the caller to end).
void GravaNovoRegistro(TDmTSI& dm, db::Query& q, db::TransactionTicket& propria) {
  try {
    q.Post();
  } catch (...) {
    q.Cancel();
    if (propria.Valid()) {
      const db::TransactionTicket t = propria;
      propria = db::TransactionTicket();
      dm.Rollback(t);
    }
    throw;
  }
}

// The combo's data field takes the code; a combo being typed in holds its
// record in edit mode, as a data-aware control does.
void GravaCampoCombo(db::Field& campo, qint64 codigo) {
  db::DataSet& ds = campo.Owner();
  if (ds.State() == db::DataSetState::Browse) ds.Edit();
  campo.SetAsInteger(codigo);
}

}  // namespace

tsi::TEnderecos::TEnderecos(TDmTSI& dm) : dm_(dm) {
  db::Connection* banco = &dm_.dba;
  quedTSIEnd = NovaQuery(&dm_, banco, "quedTSIEnd", SqlRua());
  queTSIEND = NovaQuery(&dm_, banco, "queTSIEND", SqlRua());
  queTSIEndEntrega = NovaQuery(&dm_, banco, "queTSIEndEntrega", SqlRua());
  queTSIEndReceb = NovaQuery(&dm_, banco, "queTSIEndReceb", SqlRua());
  queTSIEndTrab = NovaQuery(&dm_, banco, "queTSIEndTrab", SqlRua());
  quedTSICid = NovaQuery(&dm_, banco, "quedTSICid", SqlCidade());
  queTSICidEntrega = NovaQuery(&dm_, banco, "queTSICidEntrega", SqlCidade());
  queTSICidReceb = NovaQuery(&dm_, banco, "queTSICidReceb", SqlCidade());
  quedTSIBAI = NovaQuery(&dm_, banco, "quedTSIBAI", SqlBairro());
  queTSIBaiEntrega = NovaQuery(&dm_, banco, "queTSIBaiEntrega", SqlBairro());
  queTSIBaiReceb = NovaQuery(&dm_, banco, "queTSIBaiReceb", SqlBairro());
  queTSIBaiTrab = NovaQuery(&dm_, banco, "queTSIBaiTrab", SqlBairro());

  // Streets as name, comma and street type in 45 characters.
  quelEnd = NovaQuery(&dm_, banco, "quelEnd",
                      {QStringLiteral("SELECT"), QStringLiteral("  CODEND,"),
                       QStringLiteral("  SUBSTR(NOMEEND || ', ' || COALESCE(TIPO, ''), 1, 45) AS LOONOME"),
                       QStringLiteral("FROM TSIEND"), QStringLiteral("ORDER BY 2")});
  // Cities as name, "-", state letters and state name.
  quelCID = NovaQuery(&dm_, banco, "quelCID",
                      {QStringLiteral("SELECT"), QStringLiteral("  CID.CODCID,"),
                       QStringLiteral("  CID.NOMECID || '-' || UFS.UF || ' ' || COALESCE(UFS.DESCRICAO, '') AS LOONOME"),
                       QStringLiteral("FROM TSICID CID"),
                       QStringLiteral("INNER JOIN TSIUFS UFS ON UFS.CODUF = CID.UF"), QStringLiteral("ORDER BY 2")});
  quelBai = NovaQuery(&dm_, banco, "quelBai",
                      {QStringLiteral("SELECT"), QStringLiteral("  CODBAI,"), QStringLiteral("  NOMEBAI AS LOONOME"),
                       QStringLiteral("FROM TSIBAI"), QStringLiteral("ORDER BY 2")});
  queUFEmp = NovaQuery(&dm_, banco, "queUFEmp",
                       {QStringLiteral("SELECT CID.UF, EMP.CODCID"), QStringLiteral("FROM TSIEMP EMP"),
                        QStringLiteral(" ,TSICID CID"), QStringLiteral("WHERE EMP.CODEMP = :CODEMP"),
                        QStringLiteral("AND EMP.CODCID = CID.CODCID")});

  // Before-post rule: required texts, the register's transaction (joined
  // when one is open), a new code for an inserted row with code 0, and the
  // server's time of the change.
  auto regra = [this](const QStringList& textos, const QString& tabela, const QString& campoNumeracao,
                      const QString& campoCodigo) {
    return [=, this](db::DataSet& ds) {
      for (const QString& nome : textos) {
        const db::Field& campo = ds.FieldByName(nome);
        if (campo.AsString().trimmed().isEmpty())
          throw Exception(campo.DisplayName() + QStringLiteral(" deve ser informado."));
      }
      // Inside the caller's transaction the register joins it and leaves the
      // commit to its owner; otherwise it runs one of its own.
      if (!dm_.dba.InTransaction()) transacaoEndereco_ = dm_.dba.StartTransaction();
      try {
        db::Field& codigo = ds.FieldByName(campoCodigo);
        if (ds.State() == db::DataSetState::Insert && codigo.AsInteger() == 0) {
          const qint64 novo = dm_.PegaCodigo(tabela, campoNumeracao, 1, 0);
          if (novo == -1) throw Exception(MensagemSemCodigoNovo());
          codigo.SetAsInteger(novo);
        }
        ds.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(dm_.DataHoraServidor());
      } catch (...) {
        if (transacaoEndereco_.Valid()) {
          const db::TransactionTicket t = transacaoEndereco_;
          transacaoEndereco_ = db::TransactionTicket();
          dm_.Rollback(t);
        }
        throw;
      }
    };
  };
  const db::DataSetEvent quedTSIEndBeforePost =
      regra({QStringLiteral("TIPO"), QStringLiteral("NOMEEND")}, QStringLiteral("TSIEnd"), QStringLiteral("CODEND"),
            QStringLiteral("CODEND"));
  const db::DataSetEvent quedTSIBaiBeforePost =
      regra({QStringLiteral("NOMEBAI")}, QStringLiteral("TSIBai"), QStringLiteral("CODBai"), QStringLiteral("CODBAI"));
  const db::DataSetEvent quedTSICidBeforePost =
      regra({QStringLiteral("NOMECID")}, QStringLiteral("TSICid"), QStringLiteral("CODCid"), QStringLiteral("CODCID"));
  // After-post: commit only the transaction the before-post started.
  const db::DataSetEvent quedTSIEndAfterPost = [this](db::DataSet&) {
    if (!transacaoEndereco_.Valid()) return;
    const db::TransactionTicket t = transacaoEndereco_;
    transacaoEndereco_ = db::TransactionTicket();
    dm_.dba.Commit(t);
  };
  // Before-edit and before-delete: refused without a message.
  const db::DataSetEvent quedTSIEndBeforeDelete = [](db::DataSet&) { throw EAbort(); };

  auto instala = [&](std::initializer_list<db::Query*> lista, void (*campos)(db::Query&),
                     const db::DataSetEvent& antesGravar) {
    for (db::Query* q : lista) {
      campos(*q);
      // Live from the start: a name can be registered from a combo before
      // AjustaEdicaoEnderecos narrows the datasets to the user's rights.
      q->RequestLive = true;
      q->BeforePost = antesGravar;
      q->AfterPost = quedTSIEndAfterPost;
      q->BeforeEdit = quedTSIEndBeforeDelete;
      q->BeforeDelete = quedTSIEndBeforeDelete;
    }
  };
  instala({quedTSIEnd, queTSIEND, queTSIEndEntrega, queTSIEndReceb, queTSIEndTrab}, CamposRua, quedTSIEndBeforePost);
  instala({quedTSIBAI, queTSIBaiEntrega, queTSIBaiReceb, queTSIBaiTrab}, CamposBairro, quedTSIBaiBeforePost);
  instala({quedTSICid, queTSICidEntrega, queTSICidReceb}, CamposCidade, quedTSICidBeforePost);
}

void tsi::TEnderecos::AbreEndereco(db::Query& dataSet, const QString& codigo) {
  // The code is bound, never pasted into the SQL: a text that is not an
  // integer closes the dataset like an empty code or 0.
  const QString texto = codigo.trimmed();
  bool numero = false;
  const qint64 cod = texto.toLongLong(&numero);
  if (!numero || cod == 0) {
    dataSet.Close();
    return;
  }
  if (dataSet.Active()) {
    const db::Field* campo = dataSet.FindField(QStringLiteral("CODEND"));
    if (campo && !campo->IsNull() && campo->AsInteger() == cod) return;
  }
  const QString marca = QStringLiteral("CODEND =");
  int linha = LinhaChaveRua();
  if (linha >= dataSet.SQL.size() || !dataSet.SQL[linha].contains(marca)) linha = LinhaChave(dataSet.SQL, marca);
  if (linha == 0)
    throw db::EDatabaseError(dataSet.Name() + QStringLiteral(": conjunto de dados sem a linha da chave CODEND."));
  dataSet.Close();
  dataSet.SQL[linha] = QStringLiteral("WHERE CODEND = :CODEND");
  dataSet.ParamByName(QStringLiteral("CODEND")).SetAsInteger(cod);
  dataSet.Open();
}

void tsi::TEnderecos::PreparaQueriesEndereco() {
  if (dm_.BancoOracle) return;
  for (db::Query* q : {queTSIEND, queTSIEndEntrega, queTSICidEntrega, queTSIBaiEntrega, queTSIEndReceb,
                       queTSICidReceb, queTSIBaiReceb, queTSIEndTrab, queTSIBaiTrab})
    q->Prepare();
}

void tsi::TEnderecos::AjustaEdicaoEnderecos() {
  auto ajusta = [this](const QString& classe, std::initializer_list<db::Query*> lista) {
    bool podeIncluir = false, podeAlterar = false, podeExcluir = false, podeProp = false, podeEspeciais = false;
    dm_.PegaAcessoForm(classe, podeIncluir, podeAlterar, podeExcluir, podeProp, podeEspeciais);
    for (db::Query* q : lista) {
      q->Close();
      q->RequestLive = podeIncluir;
    }
  };
  ajusta(QStringLiteral("TfTSIEnd"), {queTSIEND, queTSIEndReceb, queTSIEndEntrega, queTSIEndTrab, quedTSIEnd});
  ajusta(QStringLiteral("TfTSIBai"), {queTSIBaiReceb, queTSIBaiEntrega, queTSIBaiTrab, quedTSIBAI});
  ajusta(QStringLiteral("TfTSICid"), {queTSICidReceb, queTSICidEntrega, quedTSICid});
}

bool tsi::TEnderecos::BairroNotInList(db::Field& campoCombo, const QString& texto) {
  if (texto.trimmed().isEmpty()) {
    GravaCampoCombo(campoCombo, 0);
    return true;
  }
  if (!quedTSIBAI->RequestLive) {
    dm_.Janelas.MostraMensagem(QStringLiteral("Este Bairro não existe e você não tem autorização para cadastrar Bairros."));
    return false;
  }
  if (!dm_.Janelas.Pergunta(QStringLiteral("Bairro não Cadastrado. Deseja cadastrar?")))
    return false;
  quedTSIBAI->Open();
  quedTSIBAI->Append();
  quedTSIBAI->FieldByName(QStringLiteral("CODBAI")).SetAsInteger(0);
  quedTSIBAI->FieldByName(QStringLiteral("NOMEBAI")).SetAsString(texto);
  GravaNovoRegistro(dm_, *quedTSIBAI, transacaoEndereco_);
  const qint64 codigo = quedTSIBAI->FieldByName(QStringLiteral("CODBAI")).AsInteger();
  quelBai->Close();
  quelBai->Open();
  GravaCampoCombo(campoCombo, codigo);
  return true;
}

bool tsi::TEnderecos::CidadeNotInList(db::Field& campoCombo, const QString& texto) {
  if (texto.trimmed().isEmpty()) {
    GravaCampoCombo(campoCombo, 0);
    return true;
  }
  if (!quedTSICid->RequestLive) {
    dm_.Janelas.MostraMensagem(QStringLiteral("Esta Cidade não existe e você não tem autorização para cadastrar Cidades."));
    return false;
  }
  if (!dm_.Janelas.Pergunta(QStringLiteral("Cidade não Cadastrada. Deseja cadastrar?")))
    return false;
  // "NAME-UF": the name before the first "-", the two letters after it.
  QString nome = texto, uf;
  const int traco = texto.indexOf(QLatin1Char('-'));
  if (traco >= 0) {
    nome = texto.left(traco);
    uf = texto.mid(traco + 1, 2);
  }
  const int codigo = dm_.Janelas.PedeCidade(nome, uf);
  if (codigo == 0) return false;
  quelCID->Close();
  quelCID->Open();
  GravaCampoCombo(campoCombo, codigo);
  return true;
}

int tsi::TEnderecos::UFEmpresa(int codEmp) {
  if (!queUFEmp->Active() || ufEmpCodEmp_ != codEmp) {
    queUFEmp->Close();
    ufEmpCodEmp_ = -1;
    queUFEmp->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    queUFEmp->Open();
    ufEmpCodEmp_ = codEmp;
  }
  return static_cast<int>(queUFEmp->FieldByName(QStringLiteral("UF")).AsInteger());
}
