#pragma once
// Code numbering of the central data module: the counters of TGFNUM (one
// row per key and company, locked for the rest of the transaction that
// takes a code), the per-user counters and the data-sync ranges of TSDNUM.
#include <QList>
#include <QString>
#include <QStringList>

class TDmTSI;
namespace db {
class Query;
}

// The refusal of an inclusion whose new code could not be had: every place
// that takes a code for an inclusion raises it with this text.
QString MensagemSemCodigoNovo();

// Per-user counters: keys "PAR", "END" and "BAI" followed by the user code in
// seven digits.
class TControleNumeracao {
 public:
  QString Arquivo;
  QString Descricao;
};

class TControleNumeracaoUsuario {
 public:
  explicit TControleNumeracaoUsuario(TDmTSI& dm) : dm_(dm) {}
  bool ExisteNumeracao(const QString& tabela, int codUsu);
  TControleNumeracao Numeracao(const QString& tabela, int codUsu);
  QString ArquivoNumeracao(const QString& tabela, int codUsu);
  QList<TControleNumeracao> ListaNumeracoes(int codUsu) const;
  static QString PadraoArquivosUsuario(int codUsu);
  static void ValidaFaixa(const QString& chave, qint64 ultimoUsado, qint64 ultimoPermitido);

 private:
  TDmTSI& dm_;
};

namespace tsi {

// Locks the counter row the live query is on for the rest of the
// transaction: NOMEARQ is changed and written back unchanged. A row another
// user changed meanwhile is read again, at most five times, then "Não
// conseguimos acesso a TGFNUM p/numerar." is raised.
void TravaContador(db::Query& num);

class TNumeracao {
 public:
  explicit TNumeracao(TDmTSI& dm);

  // The next free code of a table's counter (tpDigito 1: with a check digit;
  // -1: codes of the company only); -1 when the counter's range is used up.
  qint64 PegaCodigo(const QString& tabela, const QString& campo, int empresa, int tpDigito);
  bool NumeracaoAutomatica(const QString& tabela, int empresa);
  // Locks the counter row of a key and company for the rest of the open
  // transaction (the lock PegaCodigo takes before it gives a code) and gives
  // its ULTCOD as it stands under the lock; false, with nothing locked, when
  // the row does not exist. Raises outside a transaction.
  bool TravaContadorChave(const QString& arquivo, int empresa, qint64& ultCod);
  static qint64 CodigoComDigito(qint64 base, int inicio);
  // Creates the counter row of a key and company as PegaCodigo's first use
  // does, when it does not exist yet; two workstations creating it at once
  // both end with the one row.
  void CriaContador(const QString& arquivo, int empresa);

 private:
  // Inserts the counter row the live query `num` (open on its key, empty)
  // would hold, in a savepoint; false when another workstation's row came
  // first (the key refused the insert). ultCod, ultNotaTalao: -1 keeps the
  // defaults.
  bool CriaLinhaContador(db::Query& num, const QString& chave, int empresa, qint64 ultCod, qint64 ultNotaTalao);
  int VerificaFaixaDataSync(const QString& chave, qint64 codigo, qint64& limite, db::Query& queNum);
  // Locks the counter row of a key and company where the engine locks
  // single rows; false when there was no row to lock.
  bool TravaLinhaContador(const QString& arquivo, int empresa);

  TDmTSI& dm_;
  db::Query* queNum = nullptr;
  db::Query* queTab = nullptr;
  db::Query* queValidaTSDNUM = nullptr;
  db::Query* queUltNumTransf = nullptr;
  // Counter rows (key and company) numbering has locked in the transaction
  // of lock epoch epocaTravas_: each is locked once per transaction.
  QStringList contadoresTravados_;
  quint64 epocaTravas_ = 0;
};

}  // namespace tsi
