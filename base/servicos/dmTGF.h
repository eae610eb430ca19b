#pragma once
// The finance data module as the base library sees it: the lookup lists the
// descriptions of other screens read (natures, projects, sellers, partner
// profiles, companies), the per-user settings query on TSICONF that keeps the
// layouts of the record panels, and three small questions of the finance.
//
// There is one shared instance, reached through dmTGF(). The finance library
// registers its own module at program start (RegistraFabricaDmTGF); until it
// does, the instance is this plain module, which answers as an absent service:
// every list is empty, there is no settings query (so nothing is loaded or
// saved through it), every question is answered false and every amount 0.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QCoreApplication>
#include <functional>

#include "platform/db/MemoryTable.h"
#include "platform/num/Decimal.h"

namespace db {
class Query;
}

class TdmTGF : public QObject {
 public:
  explicit TdmTGF(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmTGF")); }
  ~TdmTGF() override = default;

  // Lookup lists (a code column and LOONOME), opened on first use.
  virtual db::DataSet& quelTGFNatA() { return ListaVazia(listas_[0], QStringLiteral("CODNAT")); }     // natures
  virtual db::DataSet& quelTCSPRJ() { return ListaVazia(listas_[1], QStringLiteral("CODPROJ")); }     // projects
  virtual db::DataSet& quelTGFVen() { return ListaVazia(listas_[2], QStringLiteral("CODVEND")); }      // sellers
  virtual db::DataSet& quelTGFTipP() { return ListaVazia(listas_[3], QStringLiteral("CODTIPPARC")); } // partner profiles
  virtual db::DataSet& quelTGFEmp() { return ListaVazia(listas_[4], QStringLiteral("CodEmp")); }      // companies
  virtual db::DataSet& quelTGFTit() { return ListaVazia(listas_[5], QStringLiteral("CODTIPTIT")); }   // title types
  virtual db::DataSet& quelTGFCri() { return ListaVazia(listas_[6], QStringLiteral("CODCRITERIO")); } // apportionment criteria
  virtual db::DataSet& quelTGFTop() { return ListaVazia(listas_[7], QStringLiteral("CODTIPOPER")); }  // operation types
  virtual db::DataSet& quelTGFPar() { return ListaVazia(listas_[8], QStringLiteral("CODPARC")); }     // partners
  // The partner search list: CODPARC, LOONOME and, in the finance module's,
  // RAZAOSOCIAL and CGC_CPF to search by.
  virtual db::DataSet& quelPesqParc() { return ListaVazia(listas_[9], QStringLiteral("CODPARC")); }

  // The settings query on TSICONF (CODUSU, FORM, CONF; parameters CODUSU and
  // FORM): opened for the logged user, a new row belongs to him, every post
  // is written at once. nullptr when there is none.
  virtual db::Query* queDBI() { return nullptr; }

  // Partners are shown by RAZAOSOCIAL (parameter NOMERAZAOPARC not 0).
  virtual bool UsaRazaoSocial() { return false; }
  // Whether service executants are called "Executante" (integer setting
  // PAREXECASSESSOR 0) rather than "Assessor"; the default says they are.
  virtual bool UsaTermoExecutante() { return true; }
  bool UsaExecutante() { return UsaTermoExecutante(); }
  // Some user has a TSILIM limit for the event.
  virtual bool EventoLimiteConfigurado(int evento) { return false; }
  // The title is a receivable whose negotiation date lies in one of its
  // partner's financial-discount periods.
  virtual bool TemDescontoFinanceiroParceiro(qint64 nuFin) { return false; }

  // The database width of TGFPAR.COMPLEMENTO, read once.
  virtual int TamanhoComplemento() { return 0; }
  // The signed sum VALOR x TIPIMP of the title's taxes (TGFIMF) whose tax
  // code has a monthly base (TGFIMC.CALCBASEMENSAL "S"); 0 without taxes.
  virtual num::Decimal TotalImpostosMensais(qint64 nuFin) { return {}; }
  // The same sum over the title's other taxes (no monthly base). Given a
  // partial write-off's table (its first row holding VLRBAIXAPARCIAL and
  // VLRBAIXATOTAL), the table is refilled with the title's typed taxes and
  // the result is their share at this write-off (DistribuiImpostosBaixaParcial).
  virtual num::Decimal TotalOutrosImpostos(qint64 nuFin, db::DataSet* baixaParcial = nullptr) { return {}; }
  // Gross value, deductions and their difference of the title the dataset
  // is positioned on (a null or missing column counts as 0).
  virtual num::Decimal ValorBruto(db::DataSet& titulo) { return {}; }
  virtual num::Decimal ValorDeducoes(db::DataSet& titulo) { return {}; }
  virtual num::Decimal ValorLiquido(db::DataSet& titulo) { return {}; }
  // The net value without the title's taxes (TGFIMF), for lists that read
  // every title's tax sum in the same statement as the titles: ValorLiquido
  // is this plus the sum of VALOR x TIPIMP of the title's taxes.
  virtual num::Decimal ValorLiquidoSemImpostos(db::DataSet& titulo) { return {}; }

  // The seller's default centre of result (TGFVEN.CODCENCUSPAD), 0 when none.
  virtual qint64 CentroResultadoVendedor(qint64 codVend) { return 0; }
  // The user's default centre of result (TSIUSU.CODCENCUSPAD), 0 when none.
  virtual qint64 CentroResultadoUsuario(qint64 codUsu) { return 0; }
  // The partner's RAZAOSOCIAL when partners are shown by corporate name,
  // else its NOMEPARC.
  virtual QString NomeParceiro(qint64 codParc) { return QString(); }
  // The movement's moment: the date of dtMov with the time of hrMov
  // (HHMMSS) when DTPATUCUST is 0 or 1, else dtMov unchanged.
  virtual QDateTime DataComHora(const QDateTime& dtMov, qint64 hrMov) { return dtMov; }
  QDateTime DataHoraMovimento(const QDateTime& dtMov, qint64 hrMov) { return DataComHora(dtMov, hrMov); }
  // The finance settings shared by its screens, read anew by each call of
  // CarregaParametrosFinanceiro (a missing key gives the default here).
  struct TParametrosFinanceiro {
    qint64 DiasRetroacao = 0, DiasFuturo = 0;     // per user
    num::Decimal PercMulta, TaxaDiaAtraso;        // four places
    bool UtilEmpReceb = false;
    bool JuroObrigatorio = false, JuroObrigatorioTotal = false;
    bool UsaJuroSimplesCP = false;                // some JUROSIMPLESCP row exists
    qint64 JuroSimplesCP = -1;
    qint64 QtdDiaCalcJS = 0;
    bool JuroSimples = false;
    qint64 DiasCarenciaJuro = 0;
    bool GeraImposto = false, HistoricoFinanceiro = false, SubstituiConta = false, BaixaPorProduto = false,
         BaixaIntegral = false, ConciliaBaixaAutomatica = false, BaixaDespesaDigitaConta = false,
         SubstituiHistoricoFinanceiro = false, BaixaDevChequeVariosTitulos = false, UtilizaSiteBT = false;
    QString DescontoObrigatorio;
  };
  TParametrosFinanceiro ParametrosFinanceiro;
  virtual void CarregaParametrosFinanceiro() {}

  // Whether a cash movement (TGFMCX) of that origin and number exists.
  virtual bool TemMovimentoCaixa(const QString& origem, qint64 nroUnico) {
    Q_UNUSED(origem); Q_UNUSED(nroUnico);
    return false;
  }
  // Records a cash movement (TGFMCX) in the register open for the logged
  // user (none open: nothing); origin "E" (a note) is recorded at most once
  // per note. The absent module records nothing.
  virtual void RegistraMovimentoCaixa(qint64 nroUnico, int recDesp, qint64 nuBco, const QString& origem, num::Decimal valor) {
    Q_UNUSED(nroUnico); Q_UNUSED(recDesp); Q_UNUSED(nuBco); Q_UNUSED(origem); Q_UNUSED(valor);
  }

  // The titles a transfer to the outsourced finance ("Rateio para BPO") made
  // with this one (TGFFRP), as NUFIN texts, each once; a written-off one is
  // refused. The absent module knows none.
  virtual QStringList ListaTitulosRepasse(qint64 nuFin) {
    Q_UNUSED(nuFin);
    return {};
  }
  // Deletes the transfer links of the listed titles and every listed title
  // but nuFin, stamping the user in the log of deleted titles.
  virtual void ExcluiTitulosRepasse(qint64 nuFin, const QStringList& lista) { Q_UNUSED(nuFin); Q_UNUSED(lista); }

  // ---- small facts and texts ----------------------------------------------------
  // Caption of the notary costs (setting DESPCART), "Desp.Cartório" when empty.
  virtual QString RotuloDespCartorio() { return QStringLiteral("Desp.Cartório"); }
  // Database widths of TGFVEN.APELIDO and TGFMBC.HISTORICO, read once.
  virtual int TamanhoApelidoVendedor() { return 0; }
  virtual int TamanhoHistoricoBancario() { return 0; }
  // The currency's TSIMOE.TIPMOEDA is "V" (a variable quote).
  virtual bool MoedaVariavel(int codMoeda) { return false; }
  // SUM(VLRLANC x RECDESP) of the account's bank movements dated from
  // referencia up to (not including) the day after dtRef's day.
  virtual num::Decimal SaldoRealConta(int codCtaBcoInt, const QDateTime& referencia, const QDateTime& dtRef) {
    return {};
  }
  // The user whose documents are authenticated after a write-off, -1 for none.
  virtual int UsuarioAutenticacao() { return -1; }
  // The document went to accounting and was not reversed there.
  virtual bool TituloContabilizado(qint64 nuUnico) { return false; }
  // Marks the title in (or out of) the provision for doubtful debtors.
  virtual void AtualizaPDD(qint64 nuFin, const QString& status) {}

  // ---- other taxes at a partial write-off -----------------------------------------
  // Splits the taxes of the table (rows with IMPBAIXAPARCIAL, VALOR,
  // VLRPENDENTE) between this write-off and what stays pending; returns the
  // share written off now.
  virtual num::Decimal DistribuiImpostosBaixaParcial(db::DataSet& impostos, num::Decimal valorTotal,
                                                     num::Decimal valorParcial) {
    return {};
  }
  // The totals of the last split: taxes taken whole ("B"), deferred ("D"),
  // the pending part of the proportional ones ("P") and their full total.
  struct TTotaisImpostosBaixa {
    num::Decimal Baixados, Diferidos, PendentesProporcionais, TotalProporcionais;
  };
  virtual TTotaisImpostosBaixa TotaisImpostosBaixaParcial() { return {}; }

  // ---- releases ------------------------------------------------------------------
  // The logged user's limit for the event (TSILIM, CODGRU 0) and its kind
  // ("V" value, "P" percentage); no row: "V" and 0.
  virtual num::Decimal BuscaLimite(int evento, QString& tipoEvento) {
    tipoEvento = QStringLiteral("V");
    return {};
  }
  // Whether an approved release of the title covers `solicitado` (limite
  // becomes the released value when greater); when none does, a request is
  // registered and limite becomes `solicitado`. Raises for a refused one.
  // The absent module has no limits: every value passes.
  virtual bool VerificaLiberacao(qint64 nuFin, int evento, num::Decimal& limite, num::Decimal solicitado,
                                 num::Decimal total, bool mostraDialogo, const QString& observacao = QString(),
                                 int codSolicitacao = 0) {
    return true;
  }

  // ---- cash register and bank movements -------------------------------------------
  // Ends the session when the user's register was closed elsewhere.
  virtual void VerificaCaixaFechado() {}
  // The user has a register and it is no longer open.
  virtual bool CaixaFechado() { return false; }
  // Lists the titles written off by a bank movement (or, porTitulo false, by
  // a cheque return) for RegistraEstornoCaixa.
  virtual void ValidaEstornoCaixa(qint64 numero, bool porTitulo = true) {}
  // The reversing cash movements of the titles listed for `numero`.
  virtual void RegistraEstornoCaixa(qint64 nuBco, qint64 numero) {}
  // Removes a bank movement (and the exchange-variation rows of a payment).
  virtual void ExcluiMovimentoBancario(qint64 nuBco) {}
  // Records which receipts of a foreign-currency account pay the payment.
  virtual void ApuraVariacaoCambial(qint64 nuBcoDesp, int codCtaBcoInt, num::Decimal valor, num::Decimal cotacao,
                                    const QDateTime& dtLanc) {}
  // The conference of the user's register.
  virtual void ConfereCaixa() {}

  // ---- the partner's documents ------------------------------------------------------
  // Checks the CNPJ/CPF and the state registration of the partner row the
  // dataset is on against its ICMS class and the other partners; raises on
  // the first failure and asks where a repeat may be accepted. The absent
  // module checks nothing.
  virtual void ValidaDocumentosParceiro(db::DataSet& parceiro, bool dispensaCGC, bool permiteCGCRepetido,
                                        bool dispensaInscricao, bool permiteInscricaoRepetida,
                                        bool cgcRepetidoMesmaClassificacao) {
    Q_UNUSED(parceiro); Q_UNUSED(dispensaCGC); Q_UNUSED(permiteCGCRepetido); Q_UNUSED(dispensaInscricao);
    Q_UNUSED(permiteInscricaoRepetida); Q_UNUSED(cgcRepetidoMesmaClassificacao);
  }
  // The same checks with the registration's five switches in its order:
  // blank CNPJ/CPF accepted, a consumer's CNPJ/CPF repeated only among
  // consumers, repeated and blank state registration accepted, repeated
  // CNPJ/CPF accepted.
  void ValidaParceiro(db::DataSet& parceiro, bool aceitaCGCBranco, bool cgcConsumidorEntreConsumidores,
                      bool aceitaIERepetida, bool aceitaIEBranco, bool aceitaCGCRepetido) {
    ValidaDocumentosParceiro(parceiro, aceitaCGCBranco, aceitaCGCRepetido, aceitaIEBranco, aceitaIERepetida,
                             cgcConsumidorEntreConsumidores);
  }
  // The state of the partner's city is "EX" (abroad).
  virtual bool ParceiroExportador(qint64 codParc) { Q_UNUSED(codParc); return false; }
  // The state letters (TSIUFS.UF) of a city; empty when unknown.
  virtual QString UFDaCidade(qint64 codCid) { Q_UNUSED(codCid); return QString(); }
  // The state is one whose carriers may share a state registration (false
  // while that list is empty).
  virtual bool UFNaLista(const QString& uf) { Q_UNUSED(uf); return false; }
  // The city lies in the company's home country (true when the home
  // country is not set or the city's country is unknown).
  virtual bool CidadeNacional(qint64 codCid) { Q_UNUSED(codCid); return true; }
  bool CidadeDoPais(qint64 codCid) { return CidadeNacional(codCid); }

  // ---- collection calls and the receipt ------------------------------------------
  // History code of the calls written at a write-off (setting HISTDISTCOB).
  int CodHistChamada = 0;
  // One call (TGFTEL) of the partner, linked to the title (TGFREF).
  virtual void RegistraChamada(qint64 nuFin, qint64 codParc, int codUsu, const QString& pendente,
                               const QString& comentarios, const QString& comentarios2) {}
  // Rows NUFINORIG, NUFIN: the calls of each replaced title end and its
  // last call is carried to the titles that replace it.
  virtual void AtualizaChamadasBaixa(db::DataSet& titulos) {}
  // The nine texts of the receipt, and the variable handler of its layout.
  QString vRAZAOSOCIALEMP, vRAZAOSOCIALPARC, vNOMEUSUARIO, vCIDADEEMP, vTOTALTITULOS, vTOTALTAXAANTEC, vTOTALLIQUIDO,
      vTIPORECIBO, vNOMEFANTASIAEMP;
  void AtribuiVariaveisRecibo(const QString& razaoSocialEmp, const QString& razaoSocialParc, const QString& nomeUsuario,
                              const QString& cidadeEmp, const QString& totalTitulos, const QString& totalTaxaAntec,
                              const QString& totalLiquido, const QString& tipoRecibo, const QString& nomeFantasiaEmp) {
    vRAZAOSOCIALEMP = razaoSocialEmp;
    vRAZAOSOCIALPARC = razaoSocialParc;
    vNOMEUSUARIO = nomeUsuario;
    vCIDADEEMP = cidadeEmp;
    vTOTALTITULOS = totalTitulos;
    vTOTALTAXAANTEC = totalTaxaAntec;
    vTOTALLIQUIDO = totalLiquido;
    vTIPORECIBO = tipoRecibo;
    vNOMEFANTASIAEMP = nomeFantasiaEmp;
  }
  // A receipt variable by its name in any case: its text, resolved true.
  void repReciboUnknownVariable(const QString& nome, QString& valor, bool& resolvida) {
    const std::pair<const char*, const QString*> variaveis[] = {
        {"vRAZAOSOCIALEMP", &vRAZAOSOCIALEMP}, {"vRAZAOSOCIALPARC", &vRAZAOSOCIALPARC},
        {"vNOMEUSUARIO", &vNOMEUSUARIO},       {"vCIDADEEMP", &vCIDADEEMP},
        {"vTOTALTITULOS", &vTOTALTITULOS},     {"vTOTALTAXAANTEC", &vTOTALTAXAANTEC},
        {"vTOTALLIQUIDO", &vTOTALLIQUIDO},     {"vTIPORECIBO", &vTIPORECIBO},
        {"vNOMEFANTASIAEMP", &vNOMEFANTASIAEMP}};
    for (const auto& [n, v] : variaveis)
      if (nome.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
        valor = *v;
        resolvida = true;
        return;
      }
  }

 private:
  db::DataSet& ListaVazia(QPointer<db::MemoryTable>& lista, const QString& codigo) {
    if (!lista) {
      lista = new db::MemoryTable(this);
      lista->AddField(codigo, db::FieldType::Integer);
      lista->AddField(QStringLiteral("LOONOME"), db::FieldType::String, 60);
    }
    if (!lista->Active()) lista->Open();
    return *lista;
  }
  QPointer<db::MemoryTable> listas_[10];
};

// Creates the module of the finance library; it chooses the module's owner.
using TFabricaDmTGF = std::function<TdmTGF*()>;

namespace servicos_dmtgf {
inline TFabricaDmTGF& Fabrica() {
  static TFabricaDmTGF fabrica;
  return fabrica;
}
inline QPointer<TdmTGF>& Instancia() {
  static QPointer<TdmTGF> instancia;
  return instancia;
}
}  // namespace servicos_dmtgf

// Frees the shared instance (the next dmTGF() creates a new one).
inline void LiberaDmTGF() { delete servicos_dmtgf::Instancia().data(); }

// Installs the finance library's module; the instance in use, if any, goes.
inline void RegistraFabricaDmTGF(TFabricaDmTGF fabrica) {
  LiberaDmTGF();
  servicos_dmtgf::Fabrica() = std::move(fabrica);
}

// The one shared instance, created on first use (the plain module belongs to
// the application object).
inline TdmTGF& dmTGF() {
  QPointer<TdmTGF>& instancia = servicos_dmtgf::Instancia();
  if (!instancia) {
    if (servicos_dmtgf::Fabrica())
      instancia = servicos_dmtgf::Fabrica()();
    else
      instancia = new TdmTGF(QCoreApplication::instance());
  }
  return *instancia;
}
