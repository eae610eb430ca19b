/*
 * Wires one user query to a picker as both its lookup source and its dialog list, so both work on
 * the same rows.
 */
#include "base/security/pesquisaUsuarios.h"

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "platform/db/Query.h"

TPesqDuplo* CriaPesquisaUsuarios(QWidget* pai, QObject* dono, db::Query*& usuarios, const QString& condicao) {
  TDmTSI& dm = DmTSI();
  usuarios = new db::Query(dono, &dm.dba);
  usuarios->setObjectName(QStringLiteral("queUsuarios"));
  // The word WHERE is added here, so condicao is the bare condition. It becomes part of the SQL
  // text itself, with no parameter bound for it.
  usuarios->SQL << QStringLiteral("SELECT CODUSU, NOMEUSU FROM TSIUSU") +
                       (condicao.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condicao) +
                       QStringLiteral(" ORDER BY CODUSU");
  usuarios->AddField(QStringLiteral("CODUSU"), db::FieldType::Integer);
  dm.AjustaTamanhoNomeUsu(usuarios->AddField(QStringLiteral("NOMEUSU"), db::FieldType::String, 40));

  auto* pesquisa = new TPesqDuplo(pai);
  pesquisa->setObjectName(QStringLiteral("PesUSU"));
  pesquisa->SetLookupField(QStringLiteral("CODUSU"));
  pesquisa->SetLookupDisplay(QStringLiteral("NOMEUSU"));
  pesquisa->SetLookUpSource(usuarios);
  pesquisa->SetListTableDLG(usuarios);
  return pesquisa;
}
