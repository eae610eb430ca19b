#include "logistics/storage/cobrancaArmazenagem.h"

#include <QStringList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "commercial/notes/criaNota.h"
#include "logistics/storage/dmArm.h"
#include "logistics/storage/notasGeradas.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"

namespace cobrancaArmazenagem {

using conv::Int;
using conv::Txt;
using num::Decimal;

const QString kProdutos = QStringLiteral(
    "SELECT CON.NUMCONTRATO, CON.CODPARC, CON.CODEMP, CON.NUNOTA, CON.CODEMPRESP, PSC.CODPROD, PSC.UNIDCONVERSAO,"
    " PSC.RESPARMAZ, PSC.DTINICIOISENCAO, PSC.DTFIMISENCAO FROM TCSCON CON JOIN TCSPSC PSC ON"
    " PSC.NUMCONTRATO = CON.NUMCONTRATO WHERE CON.ATIVO = 'S'");

// The items of the contract's confirmed pending deposits and withdrawals
// of a product up to a reference (withdrawals count against the deposit).
const QString kItensPendentes = QStringLiteral(
    " FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA WHERE CAB.NUMCONTRATO = :C AND CAB.STATUSNOTA = 'L'"
    " AND CAB.PENDENTE = 'S' AND CAB.TIPMOV IN ('1', '2') AND ITE.CODPROD = :P AND GET_DATA_REFERENCIA(CAB.DTNEG) <= :R"
    " AND GET_DATA_COBRANCA(CAB.DTNEG, CAB.NUMCONTRATO) <= :R");
// An item's pending quantity at the reference: what it moved (withdrawals
// against the deposit) less what notes up to the reference served of it, the
// earlier technical losses among them, so that each loss is charged on what
// is left. Notes that are themselves counted as pending items are left out
// of the served quantities, or a withdrawal would count twice.
const QString kSaldoItem = QStringLiteral(
    "(CASE WHEN CAB.TIPMOV = '1' THEN ITE.QTDNEG ELSE -ITE.QTDNEG END - COALESCE((SELECT SUM(VSV.QTDATENDIDA)"
    " FROM TGFVAR VSV JOIN TGFCAB CSV ON CSV.NUNOTA = VSV.NUNOTA WHERE VSV.NUNOTAORIG = ITE.NUNOTA"
    " AND VSV.SEQUENCIAORIG = ITE.SEQUENCIA AND GET_DATA_REFERENCIA(CSV.DTNEG) <= :R"
    " AND NOT (CSV.NUMCONTRATO = CAB.NUMCONTRATO AND CSV.STATUSNOTA = 'L' AND CSV.PENDENTE = 'S'"
    " AND CSV.TIPMOV IN ('1', '2'))), 0))");

Decimal QuantiaDe(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
QDate DiaDe(const QVariantMap& l, const char* c) { return conv::DiaDe(l.value(QLatin1String(c))); }

// Contract, product and partner of a contract product row, with the
// reference.
conv::Binds ChaveProduto(const QVariantMap& p, const QDate& r) {
  return {{QStringLiteral("C"), Int(conv::Inteiro(p, "NUMCONTRATO"))},
          {QStringLiteral("P"), Int(conv::Inteiro(p, "CODPROD"))},
          {QStringLiteral("PARC"), Int(conv::Inteiro(p, "CODPARC"))},
          {QStringLiteral("R"), conv::Dia(r)}};
}

// The storage module's billing flag, on for the run.
class TFlagCobranca {
 public:
  explicit TFlagCobranca(TdmArmServicos& a) : a_(a) { a_.Cobrando = true; }
  ~TFlagCobranca() { a_.Cobrando = false; }

 private:
  TdmArmServicos& a_;
};

}  // namespace cobrancaArmazenagem

using namespace cobrancaArmazenagem;

TCobrancaArmazenagem::TCobrancaArmazenagem(TDmTSI& dm) : dm_(dm) {
  NotaModArmaz = dm.ParamInteiro(QStringLiteral("NOTAMODARMAZ"));
  NotaModQuebra = dm.ParamInteiro(QStringLiteral("NOTAMODQUEBRA"));
  CodServArm = dm.ParamInteiro(QStringLiteral("CODSERVARM"));
  TopRomaneio = dm.ParamInteiro(QStringLiteral("TOPROMANEIO"));
  QuebraTecAnual = dm.ParamLogico(QStringLiteral("QUEBRATECANUAL")) == QLatin1String("S");
  arm_ = dynamic_cast<TdmArmServicos*>(&RegistroDmArm::Instancia());
  if (!arm_) {
    arm_ = new TdmArmServicos(dm);
    armProprio_ = true;
  }
}

TCobrancaArmazenagem::~TCobrancaArmazenagem() {
  if (armProprio_) delete arm_;
}

db::Connection& TCobrancaArmazenagem::C() const { return dm_.dba; }

QDate TCobrancaArmazenagem::ProximaReferencia(const QDate& d) {
  if (d.day() == 1) return QDate(d.year(), d.month(), 16);
  return QDate(d.year(), d.month(), 1).addMonths(1);
}

QString TCobrancaArmazenagem::MensagemFinal() const {
  return QStringLiteral("Geração de Armazenagem/Quebra Técnica efetuada com sucesso.\r\nQtd Armazenagens: %1\r\nQtd "
                        "Quebras.....: %2")
      .arg(QtdArmazenagens)
      .arg(QtdQuebras);
}

void TCobrancaArmazenagem::Valida(const TFiltroCobranca& f) {
  if (!f.Inicio.isValid() || !f.Fim.isValid()) throw Exception(QStringLiteral("Período deve ser informado."));
  if (f.Fim < f.Inicio) throw Exception(QStringLiteral("Data final deve ser maior ou igual a data inicial do período."));
  auto topModelo = [&](qint64 modelo, const char* tipMov) {
    const qint64 codTop =
        C().SelectValue(QStringLiteral("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(modelo)).toLongLong();
    QVariantMap top = notas_geradas::VersaoTOP(C(), codTop, true);
    if (conv::Texto(top, "TIPMOV") != QLatin1String(tipMov)) top.clear();
    return std::pair{codTop, top};
  };
  if (NotaModArmaz == 0) throw Exception(QStringLiteral("Parâmetro NOTAMODARMAZ deve ser configurado."));
  const auto [topA, armaz] = topModelo(NotaModArmaz, "4");
  if (armaz.isEmpty())
    throw Exception(QStringLiteral("TOP [ %1 ] informada na nota modelo de armazenagem\r\nnão está ativa ou não é top do "
                                   "tipo de movimento '4'")
                        .arg(topA));
  if (NotaModQuebra == 0) throw Exception(QStringLiteral("Parâmetro NOTAMODQUEBRA deve ser configurado."));
  const auto [topQ, quebra] = topModelo(NotaModQuebra, "3");
  if (quebra.isEmpty())
    throw Exception(QStringLiteral("TOP [ %1 ] informada na nota modelo de quebra técnica \r\nnão está ativa ou não é top "
                                   "do tipo de movimento '3'")
                        .arg(topQ));
  topArmaz_ = armaz;
  topQuebra_ = quebra;
}

void TCobrancaArmazenagem::Gera(const TFiltroCobranca& f, const std::function<bool(int, int)>& progresso) {
  Valida(f);
  QString sql = kProdutos;
  conv::Binds b;
  if (f.NumContrato != 0) {
    sql += QStringLiteral(" AND CON.NUMCONTRATO = :NUMCONTRATO");
    b.append({QStringLiteral("NUMCONTRATO"), Int(f.NumContrato)});
  }
  if (f.CodParc != 0) {
    sql += QStringLiteral(" AND CON.CODPARC = :CODPARC");
    b.append({QStringLiteral("CODPARC"), Int(f.CodParc)});
  }
  if (f.CodProd != 0) {
    sql += QStringLiteral(" AND PSC.CODPROD = :CODPROD");
    b.append({QStringLiteral("CODPROD"), Int(f.CodProd)});
  }
  const QList<QVariantMap> produtos = conv::Linhas(C(), sql + QStringLiteral(" ORDER BY CON.NUMCONTRATO, PSC.CODPROD"), b);
  if (produtos.isEmpty())
    throw Exception(QStringLiteral("Não foi encontrado nenhum contrato ativo para \r\ngeração de Armazenagem e Quebra Técnica."));
  agora_ = os::ToQDateTime(dm_.DataHoraServidor());
  QtdArmazenagens = QtdQuebras = 0;
  QList<QList<QVariantMap>> contratos;
  for (const QVariantMap& p : produtos) {
    if (contratos.isEmpty() || conv::Inteiro(contratos.last().first(), "NUMCONTRATO") != conv::Inteiro(p, "NUMCONTRATO"))
      contratos.append(QList<QVariantMap>());
    contratos.last().append(p);
  }
  TFlagCobranca flag(*arm_);
  for (int i = 0; i < contratos.size(); ++i) {
    GeraContrato(contratos[i], f);
    if (progresso && !progresso(i + 1, static_cast<int>(contratos.size()))) break;
  }
}

void TCobrancaArmazenagem::GeraContrato(const QList<QVariantMap>& produtos, const TFiltroCobranca& f) {
  if (AntesDoContrato) AntesDoContrato();
  db::Transaction t(C());
  // The contract's product rows locked: a run at the same time waits here
  // and then finds this run's notes.
  conv::Linhas(C(), QStringLiteral("SELECT CODPROD FROM TCSPSC WHERE NUMCONTRATO = :C") + C().GetDialect().RowLockSql(),
               {{QStringLiteral("C"), Int(conv::Inteiro(produtos.first(), "NUMCONTRATO"))}});
  for (const QVariantMap& p : produtos) GeraProduto(p, f);
  t.Commit();
}

void TCobrancaArmazenagem::GeraProduto(const QVariantMap& p, const TFiltroCobranca& f) {
  const qint64 contrato = conv::Inteiro(p, "NUMCONTRATO"), produto = conv::Inteiro(p, "CODPROD");
  if (QuantiaDe(p, "UNIDCONVERSAO").Zero())
    throw Exception(QStringLiteral("Contrato [ %1 ] \r\nProduto [ %2 ] \r\nnão tem unidade para conversão.").arg(contrato).arg(produto));
  ultArmaz_ = ultQuebra_ = QDate();
  const QDate menor = conv::DiaDe(C().SelectValue(
      QStringLiteral("SELECT MIN(REFERENCIA) FROM TGASAL WHERE NUMCONTRATO = :C AND CODPROD = :P AND CODPARC = :PARC"
                     " AND SALDO > 0 AND :R = :R"),
      ChaveProduto(p, f.Inicio)));
  if (!menor.isValid() || menor > f.Fim) return;
  QDate r = ReferenciaInicial(f.Inicio);
  const Decimal perc = conv::Quantia(C().SelectValue(QStringLiteral("SELECT PERCQUEBRATEC FROM TGFPRO WHERE CODPROD = :P"),
                                                     {{QStringLiteral("P"), Int(produto)}}));
  if (perc.Zero())
    throw Exception(QStringLiteral("Produto [ %1 ] não tem um percentual cadastrado para quebra técnica.").arg(produto));
  fracaoQuebra_ = perc.Dividido(Decimal::Inteiro(100));
  const QDate isencaoIni = DiaDe(p, "DTINICIOISENCAO"), isencaoFim = DiaDe(p, "DTFIMISENCAO");
  for (; r <= f.Fim; r = ProximaReferencia(r)) {
    if (isencaoIni.isValid() && isencaoIni <= r && (!isencaoFim.isValid() || isencaoFim >= r)) continue;
    conv::Binds b = ChaveProduto(p, r);
    b.append({QStringLiteral("TOP"), Int(conv::Inteiro(topArmaz_, "CODTIPOPER"))});
    // A storage note of the contract on the reference, whoever made it (an
    // imported month, a note typed by hand), bills it; a note this billing
    // made for another product of the contract (its TGAMOV row names that
    // product) does not, so each product is billed once.
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB CAB WHERE CAB.NUMCONTRATO = :C AND CAB.DTNEG = :R"
                                       " AND CAB.CODTIPOPER = :TOP AND NOT EXISTS (SELECT 1 FROM TGAMOV MOV"
                                       " WHERE MOV.NUNOTA = CAB.NUNOTA AND MOV.TIPMOV = 'A'"
                                       " AND (MOV.CODPROD <> :P OR MOV.CODPARC <> :PARC))"),
                        b)
            .toInt() == 0)
      GeraArmazenagem(p, r);
    if (!QuebraTecAnual &&
        C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGAMOV WHERE TIPMOV = 'Q' AND NUMCONTRATO = :C"
                                       " AND CODPROD = :P AND CODPARC = :PARC AND DTNEG = :R"),
                        ChaveProduto(p, r))
                .toInt() == 0)
      GeraQuebra(p, r);
  }
  if (!ultArmaz_.isValid() && !ultQuebra_.isValid()) return;
  // The empty date keeps the stored one.
  const QVariant nulo = QVariant(QMetaType(QMetaType::QDate));
  C().ExecSQL(QStringLiteral("UPDATE TCSPSC SET DTULTQUEBRA = CASE WHEN :QUEBRA_NULA = 1 THEN DTULTQUEBRA ELSE :QUEBRA END,"
                             " DTULTCOB = CASE WHEN :COB_NULA = 1 THEN DTULTCOB ELSE :COB END"
                             " WHERE NUMCONTRATO = :C AND CODPROD = :P"),
              {{QStringLiteral("QUEBRA_NULA"), Int(ultQuebra_.isValid() ? 0 : 1)},
               {QStringLiteral("QUEBRA"), {ultQuebra_.isValid() ? QVariant(ultQuebra_) : nulo, db::FieldType::Date}},
               {QStringLiteral("COB_NULA"), Int(ultArmaz_.isValid() ? 0 : 1)},
               {QStringLiteral("COB"), {ultArmaz_.isValid() ? QVariant(ultArmaz_) : nulo, db::FieldType::Date}},
               {QStringLiteral("C"), Int(contrato)},
               {QStringLiteral("P"), Int(produto)}});
}

qint64 TCobrancaArmazenagem::CriaNotaGerada(qint64 modelo, const QVariantMap& top, const QVariantMap& p, qint64 codParc,
                                            const QDate& r, const criaNota::Colunas& item, bool titulos,
                                            std::function<void(qint64)> vinculos) {
  criaNota::TPedidoNota pedido;
  pedido.Modelo = modelo;
  pedido.Itens = {item};
  pedido.Vinculos = std::move(vinculos);
  pedido.Calcula = true;
  if (titulos) {
    pedido.Titulos = static_cast<int>(conv::Inteiro(top, "ATUALFIN"));
    pedido.TitulosProvisorios = conv::Texto(top, "TIPATUALFIN") == QLatin1String("P");
  }
  pedido.Confirma = true;
  pedido.Cabecalho = {
       {QStringLiteral("NUMNOTA"), Int(0)},
       {QStringLiteral("CODEMP"), Int(conv::Inteiro(p, "CODEMP"))},
       {QStringLiteral("CODTIPOPER"), Int(conv::Inteiro(top, "CODTIPOPER"))},
       {QStringLiteral("DHTIPOPER"), conv::DataHora(top.value(QStringLiteral("DHALTER")).toDateTime())},
       {QStringLiteral("TIPMOV"), Txt(conv::Texto(top, "TIPMOV"))},
       {QStringLiteral("DTNEG"), conv::Dia(r)},
       {QStringLiteral("DTENTSAI"), conv::Dia(r)},
       {QStringLiteral("DTFATUR"), conv::Dia(r)},
       {QStringLiteral("DTALTER"), conv::DataHora(agora_)},
       {QStringLiteral("DTMOV"), conv::Dia(agora_.date())},
       {QStringLiteral("HRMOV"), Int(HoraToInt(os::FromQDateTime(agora_)))},
       {QStringLiteral("STATUSNOTA"), Txt(QStringLiteral("A"))},
       {QStringLiteral("CODPARC"), Int(codParc)},
       {QStringLiteral("CODUSU"), Int(dm_.CodUsuLogado)},
       {QStringLiteral("NUMCONTRATO"), Int(conv::Inteiro(p, "NUMCONTRATO"))},
       {QStringLiteral("VLRNOTA"), conv::Num(0)}};
  return criaNota::CriaNota(dm_, pedido);
}

void TCobrancaArmazenagem::RegistraMovimento(qint64 nuNota, const QString& tipMov, const QVariantMap& p, const QDate& r,
                                             Decimal qtd) {
  notas_geradas::Insere(C(), QStringLiteral("TGAMOV"),
                        {{QStringLiteral("NUNOTA"), Int(nuNota)},
                         {QStringLiteral("SEQUENCIA"), Int(0)},
                         {QStringLiteral("TIPMOV"), Txt(tipMov)},
                         {QStringLiteral("NUMCONTRATO"), Int(conv::Inteiro(p, "NUMCONTRATO"))},
                         {QStringLiteral("CODPROD"), Int(conv::Inteiro(p, "CODPROD"))},
                         {QStringLiteral("CODPARC"), Int(conv::Inteiro(p, "CODPARC"))},
                         {QStringLiteral("CODLOCAL"), Int(0)},
                         {QStringLiteral("DTNEG"), conv::Dia(r)},
                         {QStringLiteral("QTD"), conv::NumDe(qtd)}});
}

void TCobrancaArmazenagem::GeraArmazenagem(const QVariantMap& p, const QDate& r) {
  const QString soma = QStringLiteral(
      "SELECT SUM(SALDO) AS SALDO, MIN(CODLOCAL) AS CODLOCAL, COUNT(*) AS N FROM TGASAL WHERE NUMCONTRATO = :C"
      " AND CODPROD = :P AND CODPARC = :PARC AND REFERENCIA = ");
  QVariantMap saldo = conv::Linha(C(), soma + QStringLiteral(":R"), ChaveProduto(p, r));
  if (conv::Inteiro(saldo, "N") == 0)
    saldo = conv::Linha(C(),
                        soma + QStringLiteral("(SELECT MAX(REFERENCIA) FROM TGASAL WHERE NUMCONTRATO = :C AND CODPROD = :P"
                                              " AND CODPARC = :PARC AND REFERENCIA <= :R)"),
                        ChaveProduto(p, r));
  const Decimal qtd = QuantiaDe(saldo, "SALDO");
  if (qtd.Sinal() <= 0) return;
  const qint64 contrato = conv::Inteiro(p, "NUMCONTRATO"), produto = conv::Inteiro(p, "CODPROD");
  conv::Binds b = ChaveProduto(p, r);
  b.append({QStringLiteral("S"), Int(CodServArm)});
  const QVariant valor = C().SelectValue(
      QStringLiteral("SELECT VALOR FROM TCSPRE WHERE NUMCONTRATO = :C AND CODPROD = :P AND CODSERV = :S AND REFERENCIA ="
                     " (SELECT MAX(REFERENCIA) FROM TCSPRE WHERE NUMCONTRATO = :C AND CODPROD = :P AND CODSERV = :S"
                     " AND REFERENCIA <= :R) AND :PARC = :PARC"),
      b);
  if (conv::Nulo(valor))
    throw Exception(QStringLiteral("Contrato      = %1\r\nProduto       = %2\r\nDt Referência = %3\r\nNão tem preço de referência.")
                        .arg(contrato)
                        .arg(produto)
                        .arg(r.toString(QStringLiteral("dd/MM/yyyy"))));
  const Decimal preco = conv::Quantia(valor).Dividido(QuantiaDe(p, "UNIDCONVERSAO")).Arredonda(8);
  const Decimal total = preco.Vezes(qtd).Arredonda(2);
  if (total.Zero()) return;
  const bool responsavel = conv::Texto(p, "RESPARMAZ") == QLatin1String("E");
  const qint64 parceiro = responsavel ? arm_->ParceiroEmpresaResponsavel(p) : conv::Inteiro(p, "CODPARC");
  const notas_geradas::TEfeitoEstoque efeito = notas_geradas::EfeitoEstoque(conv::Texto(topArmaz_, "ATUALEST"));
  const qint64 codEmp = conv::Inteiro(p, "CODEMP");
  const qint64 nova = CriaNotaGerada(
      NotaModArmaz, topArmaz_, p, parceiro, r,
      {{QStringLiteral("CODEMP"), Int(codEmp)},
       {QStringLiteral("CODPROD"), Int(CodServArm)},
       {QStringLiteral("CODLOCALORIG"), Int(conv::Inteiro(saldo, "CODLOCAL"))},
       {QStringLiteral("SEQUENCIA"), Int(1)},
       {QStringLiteral("CONTROLE"), Txt(QStringLiteral(" "))},
       {QStringLiteral("USOPROD"), Txt(ImpostosProdutoEmpresa().UsoProduto(static_cast<int>(codEmp), static_cast<int>(CodServArm)))},
       {QStringLiteral("CODVOL"),
        Txt(C().SelectValue(QStringLiteral("SELECT CODVOL FROM TGFPRO WHERE CODPROD = :P"), {{QStringLiteral("P"), Int(CodServArm)}})
                .toString()
                .trimmed())},
       {QStringLiteral("QTDNEG"), conv::NumDe(qtd)},
       {QStringLiteral("VLRUNIT"), conv::NumDe(preco)},
       {QStringLiteral("VLRTOT"), conv::NumDe(total)},
       {QStringLiteral("ATUALESTOQUE"), Int(efeito.Sinal)},
       {QStringLiteral("RESERVA"), Txt(efeito.Reserva)},
       {QStringLiteral("STATUSNOTA"), Txt(QStringLiteral("A"))}},
      true, {});
  RegistraMovimento(nova, QStringLiteral("A"), p, r, qtd);
  if (responsavel) arm_->GeraNotaEntradaServico(nova, preco, qtd);
  ++QtdArmazenagens;
  ultArmaz_ = r;
}

void TCobrancaArmazenagem::ValidaRomaneios(const QVariantMap& p, const QDate& r) {
  conv::Binds b = ChaveProduto(p, r);
  b.append({QStringLiteral("TOP"), Int(TopRomaneio)});
  const QList<QVariantMap> romaneios = conv::Linhas(
      C(),
      QStringLiteral("SELECT DISTINCT CAB.NUMNOTA, CAB.DTNEG FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                     " WHERE CAB.NUMCONTRATO = :C AND CAB.CODTIPOPER = :TOP AND CAB.TIPMOV = 'N' AND CAB.STATUSNOTA = 'L'"
                     " AND GET_DATA_REFERENCIA(CAB.DTNEG) <= :R AND ITE.CODPROD = :P AND :PARC = :PARC AND NOT EXISTS"
                     " (SELECT 1 FROM TGFVAR VAR JOIN TGFCAB DEP ON DEP.NUNOTA = VAR.NUNOTA WHERE VAR.NUNOTAORIG = ITE.NUNOTA"
                     " AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA AND DEP.TIPMOV = '1' AND DEP.STATUSNOTA = 'L'"
                     " AND GET_DATA_REFERENCIA(DEP.DTNEG) = GET_DATA_REFERENCIA(CAB.DTNEG)) ORDER BY CAB.DTNEG, CAB.NUMNOTA"),
      b);
  if (romaneios.isEmpty()) return;
  QString m = QStringLiteral("Existe romaneio de entrada sem nota de depósito ou\r\ncom data de referência de quinzena incompatível:");
  for (const QVariantMap& l : romaneios)
    m += QStringLiteral("\r\nContrato: %1 Romaneio Nº: %2 Data: %3")
             .arg(conv::Inteiro(p, "NUMCONTRATO"))
             .arg(conv::Inteiro(l, "NUMNOTA"))
             .arg(DiaDe(l, "DTNEG").toString(QStringLiteral("dd/MM/yyyy")));
  throw Exception(m);
}

void TCobrancaArmazenagem::GeraQuebra(const QVariantMap& p, const QDate& r) {
  const Decimal saldo = conv::Quantia(C().SelectValue(
      QStringLiteral("SELECT SUM(S.SALDO) FROM TGASAL S WHERE S.NUMCONTRATO = :C AND S.CODPROD = :P AND S.CODPARC = :PARC"
                     " AND S.SALDO > 0 AND S.REFERENCIA = (SELECT MAX(S2.REFERENCIA) FROM TGASAL S2 WHERE"
                     " S2.NUMCONTRATO = S.NUMCONTRATO AND S2.CODPROD = S.CODPROD AND S2.CODPARC = S.CODPARC"
                     " AND S2.CODLOCAL = S.CODLOCAL AND S2.REFERENCIA <= :R)"),
      ChaveProduto(p, r)));
  if (saldo.Sinal() <= 0) return;
  ValidaRomaneios(p, r);
  conv::Binds b = ChaveProduto(p, r);
  b.removeIf([](const auto& x) { return x.first == QLatin1String("PARC"); });
  const QList<QVariantMap> depositos = conv::Linhas(
      C(),
      QStringLiteral("SELECT GET_NOTA_DEPOSITO(ITE.NUNOTA, ITE.SEQUENCIA) AS DEPOSITO, ITE.CODLOCALORIG, SUM(") + kSaldoItem +
          QStringLiteral(") AS SALDO") + kItensPendentes +
          QStringLiteral(" GROUP BY GET_NOTA_DEPOSITO(ITE.NUNOTA, ITE.SEQUENCIA), ITE.CODLOCALORIG ORDER BY 1, 2"),
      b);
  const notas_geradas::TEfeitoEstoque efeito = notas_geradas::EfeitoEstoque(conv::Texto(topQuebra_, "ATUALEST"));
  for (const QVariantMap& d : depositos) {
    const qint64 deposito = conv::Inteiro(d, "DEPOSITO");
    const Decimal q = QuantiaDe(d, "SALDO").Vezes(fracaoQuebra_).ArredondaPar(0);
    if (deposito == 0 || q.Sinal() <= 0) continue;
    const QVariantMap dep = conv::Linha(
        C(),
        QStringLiteral("SELECT CAB.CODPARC, ITE.VLRUNIT FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                       " WHERE CAB.NUNOTA = :NUNOTA AND ITE.CODPROD = :P ORDER BY ITE.SEQUENCIA"),
        {{QStringLiteral("NUNOTA"), Int(deposito)}, {QStringLiteral("P"), Int(conv::Inteiro(p, "CODPROD"))}});
    const Decimal unit = QuantiaDe(dep, "VLRUNIT");
    const qint64 codEmp = conv::Inteiro(p, "CODEMP"), produto = conv::Inteiro(p, "CODPROD");
    const qint64 nova = CriaNotaGerada(
        NotaModQuebra, topQuebra_, p, conv::Inteiro(dep, "CODPARC"), r,
        {{QStringLiteral("CODEMP"), Int(codEmp)},
         {QStringLiteral("CODPROD"), Int(produto)},
         {QStringLiteral("CODLOCALORIG"), Int(conv::Inteiro(d, "CODLOCALORIG"))},
         {QStringLiteral("SEQUENCIA"), Int(1)},
         {QStringLiteral("CONTROLE"), Txt(QStringLiteral(" "))},
         {QStringLiteral("USOPROD"), Txt(ImpostosProdutoEmpresa().UsoProduto(static_cast<int>(codEmp), static_cast<int>(produto)))},
         {QStringLiteral("CODVOL"),
          Txt(C().SelectValue(QStringLiteral("SELECT CODVOL FROM TGFPRO WHERE CODPROD = :P"), {{QStringLiteral("P"), Int(produto)}})
                  .toString()
                  .trimmed())},
         {QStringLiteral("QTDNEG"), conv::NumDe(q)},
         {QStringLiteral("VLRUNIT"), conv::NumDe(unit)},
         {QStringLiteral("VLRTOT"), conv::NumDe(unit.Vezes(q).Arredonda(2))},
         {QStringLiteral("ATUALESTOQUE"), Int(efeito.Sinal)},
         {QStringLiteral("RESERVA"), Txt(efeito.Reserva)},
         {QStringLiteral("STATUSNOTA"), Txt(QStringLiteral("A"))}},
        false, [&](qint64 quebra) { LigaQuebraDepositos(p, deposito, quebra, q, r); });
    RegistraMovimento(nova, QStringLiteral("Q"), p, r, q);
    ++QtdQuebras;
    ultQuebra_ = r;
  }
}

void TCobrancaArmazenagem::LigaQuebraDepositos(const QVariantMap& p, qint64 deposito, qint64 quebra, Decimal qtd,
                                               const QDate& r) {
  const QString insere = QStringLiteral(
      "INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) VALUES (:L, :SEQ, :ORIG, :SEQORIG, :QTD)");
  C().ExecSQL(insere, {{QStringLiteral("L"), Int(quebra)},
                       {QStringLiteral("SEQ"), Int(0)},
                       {QStringLiteral("ORIG"), Int(deposito)},
                       {QStringLiteral("SEQORIG"), Int(0)},
                       {QStringLiteral("QTD"), conv::Num(0)}});
  conv::Binds b = ChaveProduto(p, r);
  b.removeIf([](const auto& x) { return x.first == QLatin1String("PARC"); });
  b.append({QStringLiteral("D"), Int(deposito)});
  const QList<QVariantMap> itens = conv::Linhas(
      C(),
      QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ") + kSaldoItem + QStringLiteral(" AS SALDO") + kItensPendentes +
          QStringLiteral(" AND GET_NOTA_DEPOSITO(ITE.NUNOTA, ITE.SEQUENCIA) = :D ORDER BY ITE.NUNOTA, ITE.SEQUENCIA"),
      b);
  Decimal resto = qtd;
  for (int i = 0; i < itens.size(); ++i) {
    const QVariantMap& it = itens[i];
    Decimal q = QuantiaDe(it, "SALDO").Vezes(fracaoQuebra_).ArredondaPar(0);
    resto -= q;
    if (i == itens.size() - 1) q += resto;  // the last link takes what is left
    C().ExecSQL(insere, {{QStringLiteral("L"), Int(quebra)},
                         {QStringLiteral("SEQ"), Int(1)},
                         {QStringLiteral("ORIG"), Int(conv::Inteiro(it, "NUNOTA"))},
                         {QStringLiteral("SEQORIG"), Int(conv::Inteiro(it, "SEQUENCIA"))},
                         {QStringLiteral("QTD"), conv::NumDe(q)}});
  }
}
