/*
 * Turns the name of a code column into an open list of codes and descriptions, lets the user pick
 * a row and writes the picked code into the caller's dataset. Lista finds or builds the list;
 * Pesquisa runs the search window over it and touches the target only after a confirmed choice.
 * Separately, Mascara picks the mask of a kind of hierarchical code, and both the display text and
 * the field handlers go through Texto, so they show a code alike.
 */
#include "finance/listasPesquisa.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/hierarquia.h"
#include "base/servicos/IFrmPesq.h"
#include "base/servicos/IDmTGF.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace listasPesquisa {

// The lists read here (the others come from the finance module).
const QHash<QString, QString>& Consultas() {
  // The key must equal the name of the code column its statement returns, because Pesquisa reads
  // the chosen code from the list by that key.
  static const QHash<QString, QString> sql{
      {QStringLiteral("CODCENCUS"),
       QStringLiteral("SELECT CODCENCUS, DESCRCENCUS AS LOONOME FROM TSICUS WHERE ANALITICO = 'S' ORDER BY 2")},
      {QStringLiteral("CODBCO"), QStringLiteral("SELECT CODBCO, NOMEBCO AS LOONOME FROM TSIBCO ORDER BY 2")},
      {QStringLiteral("CODCTABCOINT"), QStringLiteral("SELECT CODCTABCOINT, DESCRICAO AS LOONOME FROM TSICTA ORDER BY 2")},
      {QStringLiteral("CODMOEDA"), QStringLiteral("SELECT CODMOEDA, NOMEMOEDA AS LOONOME FROM TSIMOE ORDER BY 2")},
      {QStringLiteral("NUMCONTRATO"),
       QStringLiteral("SELECT CON.NUMCONTRATO, PAR.NOMEPARC AS LOONOME FROM TCSCON CON"
                      " LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CON.CODPARC ORDER BY 1")},
      {QStringLiteral("CODCTACTB"),
       QStringLiteral("SELECT CODCTACTB, DESCRCTA AS LOONOME, CTACTB FROM TCBPLA WHERE ANALITICA = 'S' ORDER BY 2")},
      {QStringLiteral("CODSITE"),
       QStringLiteral("SELECT CODSITE, NOMESITE AS LOONOME FROM TGFSIT WHERE CODSITE <> 0 ORDER BY 2")}};
  return sql;
}

}  // namespace listasPesquisa

std::function<int(TfrmPesq&)> TListasPesquisa::MostraPesquisa;

TListasPesquisa::TListasPesquisa(QObject* dono, db::Connection* con) : QObject(dono), con_(con) {}

db::DataSet* TListasPesquisa::Lista(const QString& campo) {
  db::DataSet* lista = nullptr;
  // The finance module's lists take precedence, then a query built earlier, and only then is a new
  // one made. Without a connection no new query can be built and the result stays null.
  if (campo == QLatin1String("CODNAT")) lista = &dmTGF().quelTGFNatA();
  else if (campo == QLatin1String("CODPROJ")) lista = &dmTGF().quelTCSPRJ();
  else if (campo == QLatin1String("CODPARC")) lista = &dmTGF().quelTGFPar();
  else if (campo == QLatin1String("CODCRITERIO")) lista = &dmTGF().quelTGFCri();
  else if (db::Query* q = listas_.value(campo)) lista = q;
  else if (listasPesquisa::Consultas().contains(campo) && con_) {
    auto* q = new db::Query(this, con_);
    q->setObjectName(QStringLiteral("quel") + campo);
    q->SQL = {listasPesquisa::Consultas().value(campo)};
    listas_.insert(campo, q);
    lista = q;
  }
  // An active list is returned as it is, so later calls show the rows already read and do not
  // query again.
  if (lista && !lista->Active()) lista->Open();
  return lista;
}

bool TListasPesquisa::Pesquisa(QWidget* dono, db::DataSet& alvo, const QString& campo, const QString& nomeLista) {
  // The two names differ when the target column is named otherwise than the list's code: with
  // nomeLista "CODPARC", the partner code chosen goes into whatever column campo names.
  const QString chave = nomeLista.isEmpty() ? campo : nomeLista;
  if (!alvo.Active() || !alvo.FindField(campo)) return false;
  db::DataSet* lista = Lista(chave);
  if (!lista) return false;
  // Cancelling or an empty list returns before Edit, so the target keeps its state. After a choice
  // the record is left in edit; posting it is up to the caller.
  if (Pesq().Pesquisa(dono, *lista, QString(), MostraPesquisa) != ui::mrOk || lista->IsEmpty()) return false;
  if (!conv::EmEdicao(alvo)) alvo.Edit();
  alvo.FieldByName(campo).SetValue(lista->FieldByName(chave).Value());
  return true;
}

namespace listasPesquisa {

const TDmTSI::TMascaraHierarquia* Mascara(TDmTSI& dm, const QString& tipo) {
  return tipo == QLatin1String("CODNAT")      ? &dm.HierNatureza
         : tipo == QLatin1String("CODCENCUS") ? &dm.HierCenCus
         : tipo == QLatin1String("CODPROJ")   ? &dm.HierProjeto
         : tipo == QLatin1String("CODTIPPARC") ? &dm.HierTipoParc
                                              : nullptr;
}

QString Texto(const TDmTSI::TMascaraHierarquia* h, qint64 codigo) {
  if (!h || h->Mascara.isEmpty()) return QString::number(codigo);
  return FormataCodigoHierarquico(codigo, h->Largura, h->Mascara);
}

}  // namespace listasPesquisa

QString TextoHierarquico(TDmTSI* dm, const QString& tipo, qint64 codigo) {
  return listasPesquisa::Texto(dm ? listasPesquisa::Mascara(*dm, tipo) : nullptr, codigo);
}

void MascaraHierarquica(db::Field& campo, TDmTSI& dm, const QString& tipo) {
  const TDmTSI::TMascaraHierarquia* h = listasPesquisa::Mascara(dm, tipo);
  if (!h) return;
  // Both handlers keep the pointer into dm, not a copy of the mask, so dm must outlive the field's
  // use of them.
  campo.OnGetText = [h](const db::Field& c, QString& t, bool) {
    t = c.IsNull() ? QString() : listasPesquisa::Texto(h, c.AsInteger());
  };
  campo.OnSetText = [h](db::Field& c, const QString& texto) {
    const QString t = texto.trimmed();
    // Blank input stores null, not zero, which matches the empty text shown for a null field.
    if (t.isEmpty()) c.Clear();
    else if (h->Mascara.isEmpty()) c.SetAsInteger(os::StrToInt(t));
    else c.SetAsInteger(CodigoDigitado(t, h->Mascara, h->Largura));
  };
}
