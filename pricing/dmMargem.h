#pragma once
// How the company measures the result of a sale: SQL select items that sum,
// over the items of notes, the sale value, the variable cost, the managerial
// cost, the fixed-cost share, the profit and the contribution margin, built
// from TSIPAR and the database kind; the fitting of a caller's own margin
// query to the same settings; and the profit or contribution margin of one
// note. Callers place the items into the select list of their own query over
// TGFCAB, ITE (TGFITE), CUS (TGFCUS), VCA (VGFCAB), EMP (TGFEMP), PRO
// (TGFPRO), TGFTOP and, when needed, TGFVEN and TGFTPV. Each caller makes
// its own instance and frees it.
#include <QObject>
#include <QString>
#include <QStringList>

class TDmTSI;
namespace db {
class Query;
}

// The SQL the expressions are written in. SQL Server, Oracle and
// Firebird/InterBase keep their historical texts, rewrites included; our own
// engines (SQLite, PostgreSQL) get portable SQL: COALESCE for NVL, never the
// blind rewrites, and the non-SQL-Server branches.
enum class TBancoMargem { SQLServer, Oracle, Firebird, Nossos };

class TdmMargem : public QObject {
  Q_OBJECT
 public:
  // Writes for the engine of dm's connection (always one of ours).
  explicit TdmMargem(TDmTSI& dm, QObject* dono = nullptr);
  // Writes for the given kind of database.
  TdmMargem(TDmTSI& dm, TBancoMargem banco, QObject* dono = nullptr);
  ~TdmMargem() override;

  TBancoMargem Banco() const { return banco_; }

  // Builds the expressions from the settings of this moment and puts the
  // profit item (lucro) or the contribution-margin item into queMargem.
  void Preparar(bool lucro);
  bool Preparado() const { return preparado_; }

  QString SqlValorVenda();
  QString SqlCustoVariavel();
  QString SqlCustoVariavel2();
  QString SqlCustoGerencial();
  QString SqlCustoGerencial2();
  QString SqlParteCustoFixo();
  QString SqlLucro();
  QString SqlLucro2();
  QString SqlMargemContrib();
  QString SqlMargemContrib2();
  // The building blocks: taxes and percentages of variable cost, the
  // percentage variable cost alone and the commission.
  QString SqlImpostosCustoVar();
  QString SqlPercCustoVar();
  QString SqlComissao();

  // Profit and contribution margin of one note (currency; 0 for a note
  // without priced items).
  double LucroNota(int nuNota);
  double MargemContribNota(int nuNota);

  // Fits a caller's query: the seller and sales-type joins no expression
  // needs, the other-value rule, and the DESCMAX parameter.
  void AjustarQuery(db::Query& q);
  // Removes the cost-join conditions of keys under which costs are not kept.
  void AjustarFiltrosCusto(QStringList& sql);
  // True when no expression needs TGFVEN.
  bool DispensaVendedor() const;
  // Sets the query's DESCMAX parameter, when it has one, to DescBasePeNota.
  void SetaDescMax(db::Query& q);
  // Reads the variable-cost percentage settings.
  void CarregarParamCustoVar();

  // Caption of the first cost type (callers title their CUSTOGERENCIAL
  // column with it) and the value of DESCBASEPENOTA.
  QString DescrCusto;
  double DescBasePeNota = 0;

  // The margin of one note; line 1 holds the select item.
  db::Query* queMargem = nullptr;

 private:
  void Cria();
  QString Adapta(QString sql) const;
  QString ParteVariavel() const;  // the B block, unadapted
  void PoeItemMargem(bool lucro);

  TDmTSI& dm_;
  TBancoMargem banco_;
  QString restricaoICMS_;
  QString sufixoIndice_;
  QString cvTitulo_, cvParceiro_, cvRegiao_, cvVendedor_;
  bool pisCofinsPorEmpresa_ = false, cvTit_ = false, cvVend_ = false, cvParc_ = false, cvReg_ = false,
       regiaoVend_ = false;
  int tipoCusto_ = 0, tipoCusto2_ = 0;
  bool preparado_ = false;
  QString custo1_, custo2_;
  QString custoFixo_;
  QString icmsGerencial_;
  double percComissao_ = 0;
  QString creditoSubst_ = QStringLiteral("0");
  int fonteComissao_ = 0;
  bool temComissao_ = false;
  int itemMargem_ = -1;  // what line 1 of queMargem holds: 1 profit, 0 margin
};

// Removes every "+ NVL(0,0)" (a percentage switched off) and writes NVL in
// the database's form.
void AdaptarSqlBanco(QString& sql, TBancoMargem banco);
// The factor that signs a value by the note's movement type (-1 returns).
QString SqlSinalDevolucao(TBancoMargem banco);
// The item's share of the note's accessory expenses, prorated by item value
// over VCA.VLRITENS, in the formula the last made instance chose.
QString SqlDespesasRateadas();
// Column and caption of a cost type (0 to 6); empty for any other.
QString CampoTipoCusto(int tipo);
QString DescrTipoCusto(int tipo);
// With VORDALINE on (as the last made instance read it): item values count
// their other value and the note indexes become 1. What a replacement
// brought in is never replaced again.
void AplicarRegraVlrOutros(QString& sql);
