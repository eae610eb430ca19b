#pragma once
// Configured further taxes and contributions of notes and titles: a tax
// (TGFIMC) with rules by company, operation type, partner, product and
// product group (TGFIMA) says at which rate and base reduction it is
// calculated, from which minimum, and whether it is added to the document,
// included in it or withheld. The module writes them per note item (TGFIMN)
// and per title (TGFIMF), totals them, answers whether one applies, finds
// the ISS taxation of a service and the tax situation of a fiscal-coupon
// item, and withholds the taxes that are due on a partner's month
// (dmImpostosMensais.cpp). One shared instance per run: Impostos().
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "base/servicos/IImpostos.h"
#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class DataSet;
}

class TdmImpostos : public IImpostos {
 public:
  explicit TdmImpostos(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmImpostos() override;

  // The shared instance, made on first use on the central data module.
  static TdmImpostos& Instancia();

  // ---- per-document taxes (dmImpostos.cpp) ----
  bool TemImpostos() override;
  bool TemImpostoAplicavel(int codEmp, int codTipOper, int codProd, int codGrupoProd, int codParc) override;
  void ValidaCalculoTOP(const QString& modoCalculoICMS) override;

  // Rewrites the note's computed rows (of one item, or all when sequencia is
  // 0; with soCusto, only of taxes whose base is a cost). vlrItem stands for
  // that item's value while it is being typed. Deleting and rewriting run
  // in one transaction: a failure leaves the rows as they were.
  void CalculaImpostosNota(qint64 nuNota, int sequencia, bool soCusto, double vlrItem, int codParc, int codTipOper,
                           int codEmp);
  void ExcluiImpostosNota(qint64 nuNota, int sequencia, bool soCusto);
  void CalculaImpostosFinanceiro(qint64 nuFin, int codEmp, const QString& provisao, double vlrTitulo, int codParc,
                                 int codTipOper);
  // Sum of VALOR x TIPIMP of the note's rows; 0 when no tax is active.
  double TotalImpostosNota(qint64 nuNota);
  double ValorAcumBaseICMS(qint64 nuNota, int sequencia);
  double ValorAcumBaseIPI(qint64 nuNota, int sequencia);

  struct TTributacaoISS {
    int codTrib = 0;
    double aliquota = 0;
    QString tipoDeducao;
    double percDeducao = 0;
    QString codTribMunicipal;
    int codLst = -1;  // -1: none
  };
  // codCid 0 lets the rule of the purchase side and the partner's ISS
  // retention choose the city.
  TTributacaoISS BuscaTributacaoISS(qint64 nuNota, int codEmp, const QString& tipMov, bool compra, int codProd,
                                    int codCid, int codParc);
  // Item fields CodEmp, CodProd, CODTRIB, AliqICMS, AliqICMSRed, USOPROD,
  // BASESUBSTIT: 0 taxed, 1 exempt, 2 tax substitution, 3 not taxed.
  int SituacaoTributariaECF(const db::DataSet& item);
  // Item fields CodEmp, CodProd: 0 taxed, 1 exempt, 2 TEMISS "F", 3 not taxed.
  int SituacaoISSECF(const db::DataSet& item);

  struct TLinhaTributacaoISS {
    int codTrib;
    QString descricao;
    QString tributacao;
  };
  static const QList<TLinhaTributacaoISS>& ListaTributacaoISS();
  static QString GetTextTributacaoISS(const QString& tributacao);
  static QString SetTextTributacaoISS(const QString& texto);

  // ---- taxes due on a partner's month (dmImpostosMensais.cpp) ----
  bool TemImpostoMensal();
  // Withholds the month's taxes on the settlement of the titles (lista: one
  // NUFIN a line; empty for the single nuFin). Returns minus the amount
  // withheld; with atualiza the titles' settled values are recomputed.
  double CalculaRetencaoMensal(bool atualiza, const QString& lista, TDateTime dataBaixa, double ajuste, double vlrBaixa,
                               qint64 nuFin);
  void CalculaRetencaoMensalNotaTitulos(qint64 nuNota);
  double CalculaRetencaoMensalNota(qint64 nuNota, int codEmp, double vlrNota, int codTipOper, int codParc);
  bool TemMensalNotaDigitado(qint64 nuNota);
  bool TemImpostoMensalEmpresaParceiro(int codEmp, int codParc);
  // A self-employed partner's IRF and INSS from the month's bracket tables,
  // set on the title where it has none.
  void CalculaIRFINSSTitulo(qint64 nuFin);
  // The rate of the first bracket of the kind reaching the value; deducao
  // receives its VLRDEDUCAO.
  double AliquotaFaixa(const QString& tipTabela, double valor, TDateTime competencia, double* deducao = nullptr);
  void AtualizaBaixaTitulos(const QString& lista, qint64 nuFin);

 private:
  struct TImpostoConf {
    int codImp = 0;
    bool acumBaseICMS = false, acumBaseIPI = false;
    double vlrMin = 0;
    bool regra = false;
    QString usarPrecoCusto;
    int codTab = 0;
  };
  struct TRegraImposto {
    bool existe = false;
    bool calcular = false;
    double aliquota = 0, redBase = 0;
    int tipImp = 0;
  };
  struct TItemNota {
    int sequencia = 0;
    double vlrItem = 0;
    int codEmp = 0, codProd = 0, codLocal = 0, codTrib = 0, codGrupoProd = 0;
    QString controle;
    double qtdNeg = 0;
  };
  struct TTitulo;

  void LeImpostos();
  TRegraImposto AbreRegra(int codImp, const QString& tipo, int codigo);
  bool Calcula(const TImpostoConf& imp, const QString& tipo, int codigo);
  bool TemRegra(int codImp, const QString& tipo, int codigo);
  void ExcluiImpostosNotaSemTransacao(qint64 nuNota, int sequencia, bool soCusto);
  std::vector<TItemNota> ItensNota(qint64 nuNota, bool comGrupo);
  void CalculaImpostoAliquotaNota(qint64 nuNota, const TImpostoConf& imp, const TRegraImposto& regra);
  void CalculaImpostoRegrasProduto(qint64 nuNota, int sequencia, const TImpostoConf& imp);
  double BaseItem(qint64 nuNota, const TImpostoConf& imp, const TItemNota& item, double redBase);
  double CustoItem(const QString& letra, const TItemNota& item);
  void GravaImpostoNota(qint64 nuNota, int sequencia, int codImp, double base, double valor, double aliquota,
                        int tipImp);
  void GravaImpostoFinanceiro(qint64 nuFin, int codImp, double base, double valor, double aliquota, int tipImp);
  void AtualizaISSRetido(qint64 nuNota);
  // The product's own TEMICMS and TIPSUBST (the per-company product tax
  // data of note entry answers the same until it is offered).
  QString TemICMSProduto(int codEmp, int codProd);
  QString TipoSubstProduto(int codEmp, int codProd);

  // monthly
  struct TImpostoMensal {
    int codImp = 0;
    double vlrMin = 0;
    bool regra = false;
  };
  std::vector<TImpostoMensal> ImpostosMensais();
  bool CalculaMensal(const TImpostoMensal& imp, const QString& tipo, int codigo);
  double RetemTitulosParceiro(const TImpostoMensal& imp, const std::vector<TTitulo>& titulos, size_t inicio, size_t fim,
                              double ajuste, double vlrBaixa, double cap, TDateTime data, TDateTime hoje);
  void TravaParceiro(int codParc);

  TDmTSI& dm_;
  std::vector<TImpostoConf> impostos_;
  bool acumulaICMS_ = false, acumulaIPI_ = false;
  bool issRetOutImp_ = false;
  bool soServicosSemMP_ = false;  // CALCIMPMP "N": raw material and consumption items left out
  int seqOverride_ = 0;
  double vlrOverride_ = 0;
  // monthly settings and the warnings shown once
  bool calcMensalRec_ = false;
  bool calcMensalNota_ = false;
  bool avisoRetencaoLimitada_ = true;
  bool avisoMesPassado_ = true;
};

// The shared instance.
TdmImpostos& Impostos();
// Makes the shared instance the program's IImpostos service.
void RegistraServicoImpostos();
