// The warehouse stock rows: relative changes of stock and pending
// quantities (the terminals write the same rows), the bookings of task
// items, unit conversions at an address, the execution of manual task
// items, pallets and the company's special addresses.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "platform/db/Errors.h"

namespace dmWMSEstoque {

conv::Binds Chave(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd, int codEnd) {
  return {{QStringLiteral("CODEMP"), conv::Int(codEmp)},     {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
          {QStringLiteral("CODVOL"), conv::Txt(codVol)},     {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))},
          {QStringLiteral("CODPROD"), conv::Int(codProd)},   {QStringLiteral("CODEND"), conv::Int(codEnd)}};
}

const char* kOnde =
    " WHERE CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL AND CODPROD = :CODPROD AND CONTROLE = :CONTROLE AND CODEND = "
    ":CODEND AND CODVOL = :CODVOL";

}  // namespace dmWMSEstoque

bool TEstoqueWMS::ExisteEstoqueWMS(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                   int codProd, int codEnd) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEST") + QLatin1String(dmWMSEstoque::kOnde),
                         dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd))
             .toLongLong() > 0;
}

void TEstoqueWMS::InsereEstoqueWMS(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                   int codProd, int codEnd, TDateTime dtRec) {
  conv::Binds b = dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd);
  b << qMakePair(QStringLiteral("DTREC"), dtRec != 0 ? conv::Dia(dtRec) : db::BoundValue{QVariant(), db::FieldType::Date});
  C().ExecSQL(QStringLiteral("INSERT INTO TGWEST (CODEMP, CODLOCAL, CODPROD, CONTROLE, CODEND, CODVOL, ESTOQUE, "
                             "ENTRADASPEND, SAIDASPEND, ESTOQUEVOLPAD, ENTRPENDVOLPAD, SAIDPENDVOLPAD, DTREC) VALUES "
                             "(:CODEMP, :CODLOCAL, :CODPROD, :CONTROLE, :CODEND, :CODVOL, 0, 0, 0, 0, 0, 0, :DTREC)"),
              b);
}

void TEstoqueWMS::GaranteEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                                 int codEnd) {
  if (ExisteEstoqueWMS(codEmp, codLocal, codVol, controle, codProd, codEnd)) return;
  if (w_.AntesDeGravar) w_.AntesDeGravar();
  // Another session may insert the same row meanwhile: only that duplicate
  // is let pass (the row is then there); any other error stops.
  try {
    C().Guarded([&] { InsereEstoqueWMS(codEmp, codLocal, codVol, controle, codProd, codEnd); });
  } catch (const db::EKeyViolation&) {
  }
}

void TEstoqueWMS::AtualizaEstoqueRelativo(const QString& colunas, int codEmp, int codLocal, const QString& codVol,
                                          const QString& controle, int codProd, int codEnd, num::Decimal qtd,
                                          num::Decimal qtdPadrao) {
  const QStringList par = colunas.split(QLatin1Char(','));
  conv::Binds b = dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd);
  b << qMakePair(QStringLiteral("Q"), conv::NumDe(qtd)) << qMakePair(QStringLiteral("QP"), conv::NumDe(qtdPadrao));
  const int n = C().ExecSQL(QStringLiteral("UPDATE TGWEST SET %1 = %1 + :Q, %2 = %2 + :QP").arg(par.at(0), par.at(1)) +
                                QLatin1String(dmWMSEstoque::kOnde),
                            b);
  if (n != 1)
    throw Exception(QStringLiteral("Estoque do WMS não encontrado. Produto: ") + QString::number(codProd) +
                    QStringLiteral(" Endereço: ") + QString::number(codEnd) + QStringLiteral(" Unidade: ") + codVol);
}

void TEstoqueWMS::SomaEstoque(int codEmp, int codLocal, num::Decimal qtd, const QString& codVol,
                              const QString& controle, int codProd, int codEnd) {
  AtualizaEstoqueRelativo(QStringLiteral("ESTOQUE,ESTOQUEVOLPAD"), codEmp, codLocal, codVol, controle, codProd, codEnd,
                          qtd, w_.Unidades().ConverteParaVolPadrao(codProd, codVol, qtd));
}

void TEstoqueWMS::SomaEntradaPendente(int codEmp, int codLocal, num::Decimal qtdPadrao, num::Decimal qtd,
                                      const QString& codVol, const QString& controle, int codProd, int codEnd) {
  AtualizaEstoqueRelativo(QStringLiteral("ENTRADASPEND,ENTRPENDVOLPAD"), codEmp, codLocal, codVol, controle, codProd,
                          codEnd, qtd, qtdPadrao);
}

void TEstoqueWMS::SomaSaidaPendente(int codEmp, int codLocal, num::Decimal qtdPadrao, num::Decimal qtd,
                                    const QString& codVol, const QString& controle, int codProd, int codEnd) {
  AtualizaEstoqueRelativo(QStringLiteral("SAIDASPEND,SAIDPENDVOLPAD"), codEmp, codLocal, codVol, controle, codProd,
                          codEnd, qtd, qtdPadrao);
}

void TEstoqueWMS::ReservaEntradaPendente(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                         int codProd, int codEnd, num::Decimal qtd) {
  GaranteEstoque(codEmp, codLocal, codVol, controle, codProd, codEnd);
  SomaEntradaPendente(codEmp, codLocal, w_.Unidades().ConverteParaVolPadrao(codProd, codVol, qtd), qtd, codVol,
                      controle, codProd, codEnd);
}

void TEstoqueWMS::ReservaSaidaPendente(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                       int codProd, int codEnd, num::Decimal qtd) {
  GaranteEstoque(codEmp, codLocal, codVol, controle, codProd, codEnd);
  SomaSaidaPendente(codEmp, codLocal, w_.Unidades().ConverteParaVolPadrao(codProd, codVol, qtd), qtd, codVol, controle,
                    codProd, codEnd);
}

void TEstoqueWMS::ReservaEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                                 int codEnd, num::Decimal qtd) {
  GaranteEstoque(codEmp, codLocal, codVol, controle, codProd, codEnd);
  SomaEstoque(codEmp, codLocal, qtd, codVol, controle, codProd, codEnd);
}

num::Decimal TEstoqueWMS::EstoqueEnderecoUnidade(int codEmp, int codLocal, const QString& codVol,
                                                 const QString& controle, int codProd, int codEnd) {
  return conv::Quantia(C().SelectValue(QStringLiteral("SELECT ESTOQUE FROM TGWEST") + QLatin1String(dmWMSEstoque::kOnde),
                                       dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd)));
}

void TEstoqueWMS::ConverteUnidadeEstoque(int codEmp, int codLocal, num::Decimal qtd, const QString& unidadeDestino,
                                         const QString& unidadeOrigem, const QString& controle, int codEnd,
                                         int codProd) {
  db::Transaction t(C());
  const num::Decimal origem = EstoqueEnderecoUnidade(codEmp, codLocal, unidadeOrigem, controle, codProd, codEnd);
  if (qtd > origem) throw Exception(QStringLiteral("Quantidade maior que o estoque disponível"));
  const conv::Binds chaveOrigem = dmWMSEstoque::Chave(codEmp, codLocal, unidadeOrigem, controle, codProd, codEnd);
  if (qtd == origem &&
      conv::Quantia(C().SelectValue(QStringLiteral("SELECT ENTRADASPEND + SAIDASPEND FROM TGWEST") +
                                        QLatin1String(dmWMSEstoque::kOnde),
                                    chaveOrigem))
          .Zero())
    C().ExecSQL(QStringLiteral("DELETE FROM TGWEST") + QLatin1String(dmWMSEstoque::kOnde), chaveOrigem);
  else
    SomaEstoque(codEmp, codLocal, -qtd, unidadeOrigem, controle, codProd, codEnd);
  ReservaEstoque(codEmp, codLocal, unidadeDestino, controle, codProd, codEnd,
                 w_.Unidades().ConverteVolume(codProd, unidadeOrigem, qtd, unidadeDestino));
  t.Commit();
}

QString TEstoqueWMS::UnidadeEstoqueEndereco(int codEmp, int codLocal, const QString& controle, int codEnd,
                                            int codProd) {
  QStringList comEstoque;
  for (const QVariant& v :
       C().SelectColumn(QStringLiteral("SELECT CODVOL FROM TGWEST WHERE CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL AND "
                                       "CODPROD = :CODPROD AND CONTROLE = :CONTROLE AND CODEND = :CODEND AND ESTOQUE > 0"),
                        {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
                         {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
                         {QStringLiteral("CODPROD"), conv::Int(codProd)},
                         {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))},
                         {QStringLiteral("CODEND"), conv::Int(codEnd)}}))
    comEstoque << v.toString().trimmed();
  QString melhor;
  num::Decimal menor;
  for (const TUnidadeProduto& u : w_.Unidades().CarregaUnidadesProduto(codProd))
    if (comEstoque.contains(u.CodVol) && (melhor.isEmpty() || u.Fator < menor)) {
      melhor = u.CodVol;
      menor = u.Fator;
    }
  return melhor;
}

void TEstoqueWMS::ConverteEstoqueParaPadrao(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                            int codEnd, int codProd) {
  const QString padrao = w_.Unidades().CodVolPadrao(codProd);
  if (codVol == padrao) return;
  const conv::Binds chave = dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd);
  const QVariantMap l = conv::Linha(C(), QStringLiteral("SELECT ESTOQUE, ESTOQUEVOLPAD, ENTRADASPEND, SAIDASPEND FROM "
                                                        "TGWEST") + QLatin1String(dmWMSEstoque::kOnde),
                                    chave);
  const num::Decimal padraoQtd = conv::Quantia(l.value(QStringLiteral("ESTOQUEVOLPAD")));
  if (l.isEmpty() || padraoQtd.Zero()) return;
  db::Transaction t(C());
  // A row that still has pending quantities keeps them: only its stock
  // moves.
  if (conv::Quantia(l.value(QStringLiteral("ENTRADASPEND"))).Zero() &&
      conv::Quantia(l.value(QStringLiteral("SAIDASPEND"))).Zero())
    C().ExecSQL(QStringLiteral("DELETE FROM TGWEST") + QLatin1String(dmWMSEstoque::kOnde), chave);
  else
    AtualizaEstoqueRelativo(QStringLiteral("ESTOQUE,ESTOQUEVOLPAD"), codEmp, codLocal, codVol, controle, codProd, codEnd,
                            -conv::Quantia(l.value(QStringLiteral("ESTOQUE"))), -padraoQtd);
  ReservaEstoque(codEmp, codLocal, padrao, controle, codProd, codEnd, padraoQtd);
  t.Commit();
}

void TEstoqueWMS::GravaTransferenciaRecebimento(qint64 nuRecebimento, qint64 nuTransferencia) {
  C().ExecSQL(QStringLiteral("UPDATE TGWTRA SET NURECEBIMENTO = :R WHERE NUTRANSFERENCIA = :T"),
              {{QStringLiteral("R"), conv::Int(nuRecebimento)}, {QStringLiteral("T"), conv::Int(nuTransferencia)}});
}

bool TEstoqueWMS::ExisteOutraUnidadeEndereco(int codEnd, int codProd, const QString& codVol) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = :E AND CODPROD = :P AND CODVOL <> :V "
                                        "AND ESTOQUE + ENTRADASPEND > 0"),
                         {{QStringLiteral("E"), conv::Int(codEnd)},
                          {QStringLiteral("P"), conv::Int(codProd)},
                          {QStringLiteral("V"), conv::Txt(codVol)}})
             .toLongLong() > 0;
}

void TEstoqueWMS::ExecutaItensManuais(qint64 nuTarefa, int sequencia) {
  db::Transaction t(C());
  w_.Enderecos().LimpaEstoquePlanejado();
  w_.Tarefas().LimpaDependencias();
  const QList<QVariantMap> itens = conv::Linhas(
      C(), QStringLiteral("SELECT SEQUENCIA, CODEMP, CODLOCAL, CODPROD, CONTROLE, CODENDORIGEM, CODENDDESTINO, QTDORIG, "
                          "QTDDEST, CODVOLORIG, CODVOLDEST, CODUSUEXEC FROM TGWITT WHERE NUTAREFA = :N AND TIPTAREFA = "
                          "'M' AND SITUACAO <> 'F' AND COALESCE(CODENDDESTINO, 0) <> 0 AND (:S = 0 OR SEQUENCIA = :S) "
                          "ORDER BY SEQUENCIA"),
      {{QStringLiteral("N"), conv::Int(nuTarefa)}, {QStringLiteral("S"), conv::Int(sequencia)}});
  for (const QVariantMap& i : itens) {
    const int codEmp = static_cast<int>(conv::Inteiro(i, "CODEMP"));
    const int codLocal = static_cast<int>(conv::Inteiro(i, "CODLOCAL"));
    const int codProd = static_cast<int>(conv::Inteiro(i, "CODPROD"));
    const QString controle = conv::TextoBruto(i, "CONTROLE");
    const int origem = static_cast<int>(conv::Inteiro(i, "CODENDORIGEM"));
    const int destino = static_cast<int>(conv::Inteiro(i, "CODENDDESTINO"));
    const QString volOrig = conv::Texto(i, "CODVOLORIG"), volDest = conv::Texto(i, "CODVOLDEST");
    const num::Decimal qtdOrig = conv::Quantia(i.value(QStringLiteral("QTDORIG")));
    const num::Decimal qtdDest = conv::Quantia(i.value(QStringLiteral("QTDDEST")));
    const qint64 seq = conv::Inteiro(i, "SEQUENCIA");
    const TDateTime inicio = dm_.DataHoraServidor();
    // The origin must hold what leaves it: a manual move never leaves an
    // address with negative stock.
    if (origem != 0) {
      const num::Decimal disponivel = EstoqueEnderecoUnidade(codEmp, codLocal, volOrig, controle, codProd, origem);
      if (disponivel < qtdOrig)
        throw Exception(QStringLiteral("Endereço de origem não possui estoque suficiente para executar a tarefa. "
                                       "Seq: ") +
                        QString::number(seq) + QStringLiteral(" Estoque: ") + disponivel.Texto() +
                        QStringLiteral(" Qtde: ") + qtdOrig.Texto());
      SomaEstoque(codEmp, codLocal, -qtdOrig, volOrig, controle, codProd, origem);
    }
    ReservaEstoque(codEmp, codLocal, volDest, controle, codProd, destino, qtdDest);
    C().ExecSQL(QStringLiteral("UPDATE TGWITT SET CODUSUEXEC = COALESCE(CODUSUEXEC, :U), DHINICIALEXEC = :I, "
                               "DHFINALEXEC = :F, SITUACAO = 'F' WHERE NUTAREFA = :N AND SEQUENCIA = :S"),
                {{QStringLiteral("U"), conv::Int(dm_.CodUsuLogado)},
                 {QStringLiteral("I"), conv::DataHora(inicio)},
                 {QStringLiteral("F"), conv::DataHora(dm_.DataHoraServidor())},
                 {QStringLiteral("N"), conv::Int(nuTarefa)},
                 {QStringLiteral("S"), conv::Int(seq)}});
  }
  t.Commit();
}

qint64 TEstoqueWMS::TransfereImediato(int codEmp, int codProd, num::Decimal qtdDest, num::Decimal qtdOrig,
                                      const QString& controle, const QString& volDest, const QString& volOrig,
                                      int destino, int origem) {
  w_.Enderecos().LimpaEstoquePlanejado();
  db::Transaction t(C());
  const qint64 nuTarefa = w_.Tarefas().CriaTarefa(5, 0, 0);
  const qint64 nuTransf = dm_.PegaCodigo(QStringLiteral("TGWTRA"), QStringLiteral("NUTRANSFERENCIA"), 0, 0);
  C().ExecSQL(QStringLiteral("INSERT INTO TGWTRA (NUTRANSFERENCIA, SITUACAO, NUTAREFA, CODUSU, DTALTER) VALUES (:N, "
                             "'A', :T, :U, :D)"),
              {{QStringLiteral("N"), conv::Int(nuTransf)},
               {QStringLiteral("T"), conv::Int(nuTarefa)},
               {QStringLiteral("U"), conv::Int(dm_.CodUsuLogado)},
               {QStringLiteral("D"), conv::DataHora(dm_.DataHoraServidor())}});
  TItemTarefa item;
  item.CodTarefa = 5;
  item.CodEmp = codEmp;
  item.CodProd = codProd;
  item.Controle = conv::OuEspaco(controle);
  item.CodEndOrigem = origem;
  item.CodEndDestino = destino;
  item.QtdOrig = qtdOrig;
  item.QtdDest = qtdDest;
  item.CodVolOrig = volOrig;
  item.CodVolDest = volDest;
  w_.Tarefas().GravaItemTarefa(nuTarefa, 1, true, item);
  C().ExecSQL(QStringLiteral("INSERT INTO TGWITR (NUTRANSFERENCIA, SEQUENCIA, CODEMP, CODLOCAL, CODPROD, CODENDORIGEM, "
                             "QTDORIG, CONTROLE, CODVOLORIG, CODENDDESTINO, QTDDEST, CODVOLDEST) VALUES (:N, 1, :E, 0, :P, "
                             ":O, :QO, :C, :VO, :D, :QD, :VD)"),
              {{QStringLiteral("N"), conv::Int(nuTransf)},
               {QStringLiteral("E"), conv::Int(codEmp)},
               {QStringLiteral("P"), conv::Int(codProd)},
               {QStringLiteral("O"), conv::Int(origem)},
               {QStringLiteral("QO"), conv::NumDe(qtdOrig)},
               {QStringLiteral("C"), conv::Txt(item.Controle)},
               {QStringLiteral("VO"), conv::Txt(volOrig)},
               {QStringLiteral("D"), conv::Int(destino)},
               {QStringLiteral("QD"), conv::NumDe(qtdDest)},
               {QStringLiteral("VD"), conv::Txt(volDest)}});
  ExecutaItensManuais(nuTarefa, 0);
  C().ExecSQL(QStringLiteral("UPDATE TGWTAR SET SITUACAO = 'F', CODUSU = :U, DTALTER = :D WHERE NUTAREFA = :T"),
              {{QStringLiteral("U"), conv::Int(dm_.CodUsuLogado)},
               {QStringLiteral("D"), conv::DataHora(dm_.DataHoraServidor())},
               {QStringLiteral("T"), conv::Int(nuTarefa)}});
  w_.Envio().ValidaPendentesEstoque();
  t.Commit();
  return nuTarefa;
}

void TEstoqueWMS::ExcluiItemTarefa(qint64 nuTarefa, int sequencia) {
  const conv::Binds b{{QStringLiteral("T"), conv::Int(nuTarefa)}, {QStringLiteral("S"), conv::Int(sequencia)}};
  db::Transaction t(C());
  const QVariant palete =
      C().SelectValue(QStringLiteral("SELECT IDPALETE FROM TGWITT WHERE NUTAREFA = :T AND SEQUENCIA = :S"), b);
  if (!conv::Nulo(palete) && palete.toLongLong() != 0)
    C().ExecSQL(QStringLiteral("DELETE FROM TGWEPL WHERE IDPALETE = :P"),
                {{QStringLiteral("P"), conv::Int(palete.toLongLong())}});
  C().ExecSQL(QStringLiteral("DELETE FROM TGWITT WHERE NUTAREFA = :T AND SEQUENCIA = :S"), b);
  t.Commit();
}

bool TEstoqueWMS::ExistePaleteEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                      int codProd, int codEnd) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEPL") + QLatin1String(dmWMSEstoque::kOnde),
                         dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd))
             .toLongLong() > 0;
}

num::Decimal TEstoqueWMS::QtdePalete(int codProd, const QString& codVol) {
  if (!codVol.isEmpty() && codVol != w_.Unidades().CodVolPadrao(codProd)) {
    if (!w_.Unidades().AbreVolumeAlternativo(codProd, codVol)) return {};
    return num::Decimal::Inteiro(static_cast<qint64>(w_.Unidades().VolumeAlternativo().lastro) *
                                 w_.Unidades().VolumeAlternativo().camadas);
  }
  const TUnidadesWMS::Produto p = w_.Unidades().LinhaProduto(codProd);
  return num::Decimal::Inteiro(static_cast<qint64>(p.lastro) * p.camadas);
}

int TEstoqueWMS::EnderecoAvaria(int codEmp) { return w_.InteiroEmpresa(codEmp, "CODENDAVARIA"); }
int TEstoqueWMS::EnderecoPerda(int codEmp) { return w_.InteiroEmpresa(codEmp, "CODENDPERDA"); }
int TEstoqueWMS::EnderecoDivergencia(int codEmp) { return w_.InteiroEmpresa(codEmp, "CODENDDIVERG"); }
int TEstoqueWMS::EnderecoSobra(int codEmp) { return w_.InteiroEmpresa(codEmp, "CODENDSOBRA"); }
