#pragma once
// The finance data module: the lookup lists, the settings query of the field
// record panels and the small questions other subsystems ask of the finance, on
// the central data module's connection. It belongs to the central data
// module (freed with it) and is the shared instance of base/servicos/IDmTGF.h
// once RegistraDmTGF has run.
#include <QMap>
#include <functional>

#include "base/servicos/IDmTGF.h"

namespace db {
class Field;
class Query;
}

class TdmTGFFinanceiro : public TdmTGF {
 public:
  explicit TdmTGFFinanceiro(QObject* dono = nullptr);
  ~TdmTGFFinanceiro() override;

  db::DataSet& quelTGFNatA() override;
  db::DataSet& quelTCSPRJ() override;
  db::DataSet& quelTGFVen() override;
  db::DataSet& quelTGFTipP() override;
  db::DataSet& quelTGFEmp() override;
  db::DataSet& quelTGFTit() override;
  db::DataSet& quelTGFCri() override;
  db::DataSet& quelTGFTop() override;
  // Partners are named as NomeParceiro names them.
  db::DataSet& quelTGFPar() override;
  db::DataSet& quelPesqParc() override;
  // The partners' detail, natures, projects' detail, sellers' detail, the
  // executants (seller 0 first), companies' detail, bank launch histories
  // and title-type groups.
  db::DataSet& quedTGFPar();
  db::DataSet& quelTGFNat();
  db::DataSet& quedTCSPRJ();
  db::DataSet& quedTGFVen();
  db::DataSet& queeTGFVen();
  db::DataSet& quedTGFEmp();

  void ValidaDocumentosParceiro(db::DataSet& parceiro, bool dispensaCGC, bool permiteCGCRepetido,
                                bool dispensaInscricao, bool permiteInscricaoRepetida,
                                bool cgcRepetidoMesmaClassificacao) override;
  bool ParceiroExportador(qint64 codParc) override;
  QString UFDaCidade(qint64 codCid) override;
  bool UFNaLista(const QString& uf) override;
  bool CidadeNacional(qint64 codCid) override;
  db::DataSet& quelTGFHiBa();
  db::DataSet& quelTGFGTT();
  // Cheque-return reasons (TGFADC), whether each may be presented again.
  db::DataSet& quelTGFADC();
  // The version of operation type :CODTIPOPER valid at :DTREF, and the
  // reconciled balance of :CODCTABCOINT from :REFERENCIA up to :DTREF (the
  // caller sets the parameters and opens them).
  db::Query& queMaxTOP() { return *queMaxTOP_; }
  db::Query& queSaldoDiasBco() { return *queSaldoDiasBco_; }
  // NUFIN of the real, open titles of note :NUNOTA whose instalment
  // (ABS(SEQUENCIA)) the note's payment plan marks BAIXA "S".
  db::Query& queBaixaNota() { return *queBaixaNota_; }
  // "Receita", "Despesa" or "0" for a title's RECDESP, bound by the title
  // windows to their datasets.
  static QString quedTGFFINRECDESPGetText(const db::Field& campo);

  db::Query* queDBI() override { return queDBI_; }

  bool UsaRazaoSocial() override;
  bool UsaTermoExecutante() override;
  qint64 CentroResultadoVendedor(qint64 codVend) override;
  qint64 CentroResultadoUsuario(qint64 codUsu) override;
  QString NomeParceiro(qint64 codParc) override;
  QDateTime DataComHora(const QDateTime& dtMov, qint64 hrMov) override;
  void CarregaParametrosFinanceiro() override;
  bool EventoLimiteConfigurado(int evento) override;
  bool TemDescontoFinanceiroParceiro(qint64 nuFin) override;

  int TamanhoComplemento() override;
  int TamanhoApelidoVendedor() override;
  int TamanhoHistoricoBancario() override;
  QString RotuloDespCartorio() override;
  bool MoedaVariavel(int codMoeda) override;
  num::Decimal SaldoRealConta(int codCtaBcoInt, const QDateTime& referencia, const QDateTime& dtRef) override;
  int UsuarioAutenticacao() override;
  bool TituloContabilizado(qint64 nuUnico) override;
  void AtualizaPDD(qint64 nuFin, const QString& status) override;

  num::Decimal TotalImpostosMensais(qint64 nuFin) override;
  num::Decimal TotalOutrosImpostos(qint64 nuFin, db::DataSet* baixaParcial = nullptr) override;
  num::Decimal ValorBruto(db::DataSet& titulo) override;
  num::Decimal ValorDeducoes(db::DataSet& titulo) override;
  num::Decimal ValorLiquido(db::DataSet& titulo) override;
  num::Decimal ValorLiquidoSemImpostos(db::DataSet& titulo) override;
  num::Decimal DistribuiImpostosBaixaParcial(db::DataSet& impostos, num::Decimal valorTotal,
                                             num::Decimal valorParcial) override;
  TTotaisImpostosBaixa TotaisImpostosBaixaParcial() override { return totaisBaixa_; }

  num::Decimal BuscaLimite(int evento, QString& tipoEvento) override;
  bool VerificaLiberacao(qint64 nuFin, int evento, num::Decimal& limite, num::Decimal solicitado, num::Decimal total,
                         bool mostraDialogo, const QString& observacao = QString(), int codSolicitacao = 0) override;

  // A TGFMCX row in the register open on this workstation (DmTSI().CaixaAberto;
  // none open: nothing): the register's next sequence, the server's time, the
  // logged user and NUBCO (empty for 0). Origin "E" (a note) is recorded at
  // most once per note and register.
  void RegistraMovimentoCaixa(qint64 nroUnico, int recDesp, qint64 nuBco, const QString& origem,
                              num::Decimal valor) override;
  // A TGFMCX row of that origin and number, in any register.
  bool TemMovimentoCaixa(const QString& origem, qint64 nroUnico) override;
  QStringList ListaTitulosRepasse(qint64 nuFin) override;
  void ExcluiTitulosRepasse(qint64 nuFin, const QStringList& lista) override;
  void VerificaCaixaFechado() override;
  bool CaixaFechado() override;
  void ValidaEstornoCaixa(qint64 numero, bool porTitulo = true) override;
  void RegistraEstornoCaixa(qint64 nuBco, qint64 numero) override;
  void ExcluiMovimentoBancario(qint64 nuBco) override;
  void ApuraVariacaoCambial(qint64 nuBcoDesp, int codCtaBcoInt, num::Decimal valor, num::Decimal cotacao,
                            const QDateTime& dtLanc) override;
  void ConfereCaixa() override;
  // What the last ConfereCaixa read of the register: the titles' values per
  // title type, the opening balance and whether it was conferred.
  struct TConferenciaCaixa {
    QMap<int, num::Decimal> TotaisPorTipo;
    num::Decimal SaldoInicial;
    bool Conferido = false;
  };
  TConferenciaCaixa Conferencia;

  void RegistraChamada(qint64 nuFin, qint64 codParc, int codUsu, const QString& pendente, const QString& comentarios,
                       const QString& comentarios2) override;
  void AtualizaChamadasBaixa(db::DataSet& titulos) override;
  // The renegotiation's names for two of the above: a release of the event
  // for the title covering `solicitado` (atual becomes the released value),
  // asked for when none covers it; and the calls of the replaced titles
  // carried to the new ones (rows NUFINORIG / NUFIN).
  bool VerificaLiberacaoTitulo(qint64 nuFin, int evento, num::Decimal solicitado, num::Decimal& atual) {
    return VerificaLiberacao(nuFin, evento, atual, solicitado, solicitado, true);
  }
  void TransfereTelecobranca(db::DataSet& titulos) { AtualizaChamadasBaixa(titulos); }

  // The titles of the last ValidaEstornoCaixa (NUFIN, RECDESP, VLRBAIXA,
  // FISCAL, DESCRTIPTIT) and the number they were listed for.
  db::Query* queTitulosEstorno = nullptr;
  qint64 NumeroEstorno = 0;
  // The titles of the open credit to compensate (NUFIN, RECDESP, VLRBAIXA)
  // and the bank movement it belongs to, kept by the write-off.
  db::DataSet* CreditoCompensar = nullptr;
  qint64 NuBcoCreditoCompensar = 0;

  // ---- reversal of a write-off and recomposition of titles (dmTGFEstorno.cpp) ----
  // Reverses the write-off of bank movement nuBco started from title nuFin
  // (its renegotiation, 0 for none, and its written-off value): checks and
  // questions first, then one transaction that reopens every title of the
  // movement, undoes its links and removes the movement. Of two users
  // reversing one movement at once, the second is refused.
  void EstornaBaixa(qint64 nuFin, qint64 nuBco, qint64 nuReneg, num::Decimal vlrBaixa);
  // Reverses the write-off of the titles of cheque return nuDev.
  void EstornaDevolucao(qint64 nuDev);
  // The written-off parts of the movement's titles and the open titles they
  // would merge back into.
  struct TParRecomposicao {
    qint64 NuFin = 0;     // the open title that stays
    qint64 NuFinAnt = 0;  // the written-off part merged into it and deleted
    qint64 NuReneg = 0;
    QString Historico;
    QMap<QString, num::Decimal> Valores;  // NUFINANT's amounts, by column
  };
  QList<TParRecomposicao> Recomposicao;
  // The settlement whose "P" links the pairs came from (0: none).
  qint64 AcertoRecomposicao = 0;
  void PreparaRecomposicao(qint64 nuBco);
  // Merges the pairs after the user's consent (inside the caller's transaction).
  void RecompoeTitulos();
  // Reverses an early settlement (nuFin 0: all its titles).
  void EstornaAntecipacao(qint64 nuAcerto, qint64 nuFin);
  // Reverses the discounting of receivables of settlement AcertoDesconto.
  void EstornaDescontoTitulos();
  qint64 AcertoDesconto = 0;
  void ValidaEstornoCreditoCompensar(qint64 nuBco);
  // Undoes a credit to compensate; the reopened titles' fine and
  // renegotiation are cleared as the options say.
  void EstornaCreditoCompensar(qint64 nuFin, qint64 nuBco, bool zeraMulta, bool limpaReneg);
  void VerificaTransferenciaCheque(qint64 nuBco);
  // Reopens every title of the bank movement; the options say whether their
  // fine is zeroed and their renegotiation cleared. Answers the titles reopened.
  int ExecutaEstorno(qint64 nuBco, bool zeraMulta, bool limpaReneg);
  // The database's recomposition routine, which only an Oracle database
  // has (none is set on ours): called before each merge (surviving title,
  // merged title) and with (0, 0) at the end; its failures are ignored.
  std::function<void(qint64, qint64)> SetRecomposicao;

 private:
  void CriaListas();
  db::Query* CriaLista(const char* nome, QStringList sql);
  db::DataSet& Aberta(db::Query* lista);

  db::Query* queDBI_ = nullptr;
  db::Query* quelTGFNatA_ = nullptr;
  db::Query* quelTCSPRJ_ = nullptr;
  db::Query* quelTGFVen_ = nullptr;
  db::Query* quelTGFTipP_ = nullptr;
  db::Query* quelTGFEmp_ = nullptr;
  db::Query* quelTGFTit_ = nullptr;
  db::Query* quelTGFCri_ = nullptr;
  db::Query* quelTGFTop_ = nullptr;
  db::Query* quelTGFPar_ = nullptr;
  db::Query* quelPesqParc_ = nullptr;
  db::Query* quedTGFPar_ = nullptr;
  db::Query* quelTGFNat_ = nullptr;
  db::Query* quedTCSPRJ_ = nullptr;
  db::Query* quedTGFVen_ = nullptr;
  db::Query* queeTGFVen_ = nullptr;
  db::Query* quedTGFEmp_ = nullptr;
  db::Query* quelTGFHiBa_ = nullptr;
  db::Query* quelTGFGTT_ = nullptr;
  db::Query* quelTGFADC_ = nullptr;
  db::Query* queMaxTOP_ = nullptr;
  db::Query* queSaldoDiasBco_ = nullptr;
  db::Query* queBaixaNota_ = nullptr;
  db::DataSet& ListaParceiros(db::Query* lista, const QString& colunas);
  int tamanhoComplemento_ = -1;  // not read yet
  int tamanhoApelido_ = 0, tamanhoHistorico_ = 0;  // 0: not read yet
  QString rotuloDespCart_;
  int moedaConsultada_ = -1;
  bool moedaVariavel_ = false;
  TTotaisImpostosBaixa totaisBaixa_;
  // The states whose carriers may share a state registration, split once.
  QStringList ufsTransportadora_;
  bool ufsLidas_ = false;
};

// Makes the finance module the shared one (program start, tests), with the
// CNPJ/CPF check of base/servicos/ConfereCNPJCPF.h.
void RegistraDmTGF();
