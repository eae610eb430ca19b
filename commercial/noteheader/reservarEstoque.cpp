#include "commercial/noteheader/reservarEstoque.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "pricing/dmEstComercial.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

TReservarEstoque::TReservarEstoque(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("ReservarEstoque"));
  tabela_ = DmEst().UsaTabelasErr() ? QStringLiteral("TGFITE_ERR") : QStringLiteral("TGFITE");
  queItens = new db::Query(this, &dm.dba);
  queItens->setObjectName(QStringLiteral("queItens"));
  queItens->SQL = QStringList{
      QStringLiteral("SELECT CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, ATUALESTOQUE, STATUSLOTE, RESERVA, "
                     "USOPROD, SEQUENCIA FROM %1 WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0")
          .arg(tabela_)};
}

TReservarEstoque::~TReservarEstoque() = default;

void TReservarEstoque::Abre(qint64 nuNota) {
  queItens->Close();
  queItens->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queItens->Open();
}

bool TReservarEstoque::NoFiltro(const db::DataSet& item, bool materiasPrimas) {
  return (conv::TextoMaiusculo(item, "USOPROD") == QLatin1String("M")) == materiasPrimas;
}

void TReservarEstoque::ValidaItem(qint64 nuNota, bool flag1, bool flag2) {
  const db::Query& i = *queItens;
  DmEst().ValidaEstoque(nuNota, conv::InteiroCurto(i, "SEQUENCIA"), conv::InteiroCurto(i, "CODEMP"), conv::InteiroCurto(i, "CODPROD"),
                        conv::InteiroCurto(i, "CODLOCALORIG"), i.FieldByName(QStringLiteral("CONTROLE")).AsString(),
                        conv::TextoMaiusculo(i, "STATUSLOTE"), i.FieldByName(QStringLiteral("QTDNEG")).AsFloat(), flag1, flag2);
}

// Writes the two flags of the current item, and nothing else.
void TReservarEstoque::Grava(qint64 nuNota, const QString& reserva, int atualEstoque) {
  dm_.dba.ExecSQL(QStringLiteral("UPDATE %1 SET RESERVA = :RESERVA, ATUALESTOQUE = :ATUALESTOQUE "
                                 "WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")
                      .arg(tabela_),
                  {{QStringLiteral("RESERVA"), {reserva, db::FieldType::String}},
                   {QStringLiteral("ATUALESTOQUE"), {atualEstoque, db::FieldType::Integer}},
                   {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                   {QStringLiteral("SEQUENCIA"), {conv::InteiroCurto(*queItens, "SEQUENCIA"), db::FieldType::Integer}}});
}

void TReservarEstoque::Reservar(qint64 nuNota, bool servicosMovimentam, bool flagPreco) {
  Q_UNUSED(servicosMovimentam);
  Abre(nuNota);
  try {
    for (queItens->First(); !queItens->Eof(); queItens->Next()) {
      const int atual = conv::InteiroCurto(*queItens, "ATUALESTOQUE");
      if (conv::TextoMaiusculo(*queItens, "RESERVA") == QLatin1String("S") && atual == 1) continue;
      if (atual != -1) ValidaItem(nuNota, flagPreco, false);
      Grava(nuNota, QStringLiteral("S"), 1);
    }
  } catch (...) {
    queItens->Close();
    throw;
  }
  queItens->Close();
}

void TReservarEstoque::Baixar(qint64 nuNota, bool flagPreco, bool flagCusto, bool materiasPrimas) {
  Abre(nuNota);
  try {
    for (queItens->First(); !queItens->Eof(); queItens->Next()) {
      if (!NoFiltro(*queItens, materiasPrimas) || conv::InteiroCurto(*queItens, "ATUALESTOQUE") == -1) continue;
      if (conv::TextoMaiusculo(*queItens, "RESERVA") != QLatin1String("S")) ValidaItem(nuNota, flagPreco, flagCusto);
      Grava(nuNota, QStringLiteral("N"), -1);
    }
  } catch (...) {
    queItens->Close();
    throw;
  }
  queItens->Close();
}

void TReservarEstoque::VerificarEstoque(qint64 nuNota, bool servicosMovimentam, bool flagPreco, bool flagCusto,
                                        bool materiasPrimas) {
  Abre(nuNota);
  try {
    for (queItens->First(); !queItens->Eof(); queItens->Next()) {
      if (!NoFiltro(*queItens, materiasPrimas)) continue;
      if (!servicosMovimentam && conv::TextoMaiusculo(*queItens, "USOPROD") == QLatin1String("S")) continue;
      if (conv::TextoMaiusculo(*queItens, "RESERVA") == QLatin1String("S") || conv::InteiroCurto(*queItens, "ATUALESTOQUE") == -1) continue;
      ValidaItem(nuNota, flagPreco, flagCusto);
    }
  } catch (...) {
    queItens->Close();
    throw;
  }
  queItens->Close();
}
