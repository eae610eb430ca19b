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
#include <QPointer>
#include <QCoreApplication>
#include <functional>

#include "platform/db/MemoryTable.h"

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
  virtual db::DataSet& quelEmpresas() { return ListaVazia(listas_[4], QStringLiteral("CodEmp")); }    // companies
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
  virtual db::Query* queConfig() { return nullptr; }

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
  virtual qint64 TotalImpostosMensais(qint64 nuFin) { return 0; }
  // The same sum over the title's other taxes (no monthly base). The flag
  // asks for the amount without partial write-offs, which our data model
  // does not keep apart: both answers are the same.
  virtual qint64 TotalOutrosImpostos(qint64 nuFin, bool semBaixaParcial = true) { return 0; }
  // The amount due on the title the dataset is positioned on (VLRDESDOB,
  // TIPMULTA, VLRMULTA, TIPJURO, VLRJURO, DESPCART, VLRVENDOR, VLRDESC,
  // IRFRETIDO, VLRIRF, ISSRETIDO, VLRISS, INSSRETIDO, VLRINSS, CARTAODESC,
  // NUFIN).
  virtual qint64 ValorLiquido(db::DataSet& titulo) { return 0; }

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
  // The finance settings shared by its screens: simple interest (TSIPAR row
  // JUROSIMPLESCP, INTEIRO 0 meaning simple; without it the logical
  // JUROSIMPLES), PERCMULTA and TAXADIAATRASO, FPUTILIZASITEBT.
  struct TParametrosFinanceiro {
    bool jurosSimples = false;
    qint64 percMulta = 0, taxaDiaAtraso = 0;  // currency (four places)
    bool utilizaSiteBT = false;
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
  virtual void RegistraMovimentoCaixa(qint64 nroUnico, int recDesp, qint64 nuBco, const QString& origem, double valor) {
    Q_UNUSED(nroUnico); Q_UNUSED(recDesp); Q_UNUSED(nuBco); Q_UNUSED(origem); Q_UNUSED(valor);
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
