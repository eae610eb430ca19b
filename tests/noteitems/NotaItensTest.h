#pragma once
// Fixture of the item tab tests: the note header's fixture with a builder of
// the rows an item tab reads (a note with its TOP and negotiation-type
// versions, products, stock, items, links) and an item tab made and set up
// as the header does it, over a header query of the note.
#include <QWidget>
#include <functional>
#include <memory>

#include "base/TovQuery.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmProd.h"
#include "platform/db/Query.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"

class ItensNotaTest : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    dm->CodUsuLogado = 0;
  }
  void TearDown() override {
    aba.reset();
    pagina.reset();
    cab.reset();
    top.reset();
    ResumoTest::TearDown();
  }
  // A negotiation-type version.
  void TPV(int codTipVenda) {
    Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", codTipVenda}, {"DHALTER", DtHr(2020, 1, 1)},
                                       {"DESCRTIPVENDA", QStringLiteral("TPV %1").arg(codTipVenda)}, {"ATIVO", "S"}});
  }
  // A stock row of company 1, own stock.
  void Estoque(int codProd, int codLocal, const QString& controle, double estoque, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODEMP", 1}, {"CODPROD", codProd}, {"CODLOCAL", codLocal}, {"CONTROLE", controle},
                  {"CODPARC", 0}, {"ESTOQUE", estoque}, {"RESERVADO", 0}, {"ATIVO", "S"}};
    c.insert(extra);
    Insere(QStringLiteral("TGFEST"), c);
  }
  // A link of an item to its origin (TGFVAR).
  void Ligacao(qint64 nuNota, int seq, qint64 nuNotaOrig, int seqOrig, double atendida) {
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", nuNota}, {"SEQUENCIA", seq}, {"NUNOTAORIG", nuNotaOrig},
                                       {"SEQUENCIAORIG", seqOrig}, {"QTDATENDIDA", atendida}});
  }
  // The item tab of a kind for the stored note, set up for its movement
  // type with the note's TOP version.
  TfrmNotaItensGrade& Aba(qint64 nuNota, TfrmNotaItens::TTipoAba tipo = TfrmNotaItens::TTipoAba::Produtos) {
    aba.reset();
    cab = std::make_unique<TTovQuery>(nullptr, &dm->dba);
    cab->SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
    cab->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    cab->Open();
    top = std::make_unique<TTovQuery>(nullptr, &dm->dba);
    top->SQL = {QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER")};
    top->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(cab->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
    top->Open();
    if (!pagina) pagina = std::make_unique<QWidget>();
    aba = std::make_unique<TfrmNotaItensGrade>(tipo, pagina.get());
    aba->Cabecalho = cab.get();
    aba->Anfitriao = pagina.get();
    const QChar letra = cab->FieldByName(QStringLiteral("TIPMOV")).AsString().at(0);
    aba->Configura(letra, nullptr, tipo == TfrmNotaItens::TTipoAba::MateriasPrimas,
                   tipo == TfrmNotaItens::TTipoAba::Servicos, false, false, top.get());
    return *aba;
  }
  // A fresh database and module for the next case of a table.
  void Recria() {
    TearDown();
    SetUp();
  }
  // Edits the tab's first item (fields written as given, past their typing
  // rules) and stores it: the refusal, or empty when stored. No store
  // leaves a transaction open.
  QString GravaItem(const QVariantMap& valores) {
    aba->dsetSingle->First();
    aba->dsetSingle->Edit();
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) aba->Poe(it.key().toLatin1().constData(), it.value());
    const QString msg = Mensagem([this] { aba->dsetSingle->Post(); });
    if (aba->dsetSingle->State() != db::DataSetState::Browse) aba->dsetSingle->Cancel();
    EXPECT_FALSE(dm->dba.InTransaction());
    return msg;
  }
  // The refusal of an operation: the message it raised, or the error box
  // it showed before a silent abort; empty when it passed.
  QString Mensagem(const std::function<void()>& f) {
    const size_t antes = ui_.script.shown.size();
    QString msg = dvtest::MensagemDe(f);
    if (msg.isEmpty())
      for (size_t i = antes; i < ui_.script.shown.size(); ++i)
        if (ui_.script.shown[i].type == ui::MsgDlgType::Error) msg = ui_.script.shown[i].text;
    return msg;
  }
  // An item (TGFITE row) in its product's unit unless one is given.
  void Item(qint64 nuNota, int sequencia, int codProd, double qtd, double vlrUnit, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODVOL", Valor(QStringLiteral("SELECT CODVOL FROM TGFPRO WHERE CODPROD = :P"),
                                   {{QStringLiteral("P"), db::BoundValue{static_cast<qint64>(codProd)}}})}};
    c.insert(extra);
    ResumoTest::Item(nuNota, sequencia, codProd, qtd, vlrUnit, c);
  }
  // The text of the item SQL on one line.
  static QString Sql(const TfrmNotaItensGrade& a) { return a.dsetSingle->SQL.join(QLatin1Char(' ')); }
  std::unique_ptr<QWidget> pagina;
  std::unique_ptr<TTovQuery> cab, top;
  std::unique_ptr<TfrmNotaItensGrade> aba;
};
