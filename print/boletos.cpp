// Boletos (bank collection documents) of receivable titles: of every open
// title of a note, of one title, of the titles that share one bank number;
// the print queue's account, the boleto value and variables, and the note
// list of a grouped boleto. Bank numbers, bar codes and typeable lines come
// from the bank-document module and are written back on the titles.
#include <QSet>
#include <cmath>

#include "base/DmTSI.h"
#include "base/mascaras.h"
#include "base/servicos/IDmNossoNumero.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/IExtenso.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "print/frmFuncoesImpressao.h"
#include "print/notaCampos.h"

namespace {

const QString kBoletosValor = QStringLiteral("###,###,##0.00");

QString BoletosNaoEncontrado() { return QStringLiteral("O Financeiro não foi encontrado para imprimir boleto!"); }

QSet<int>& BoletosBancosComLeiaute() {
  static QSet<int> bancos;
  return bancos;
}

// The bank of the boleto: the account's (the account query stands on it),
// else the title's. A bank without a known layout refuses the boleto.
void BoletosConfereLeiaute(TfrmFuncoesImpressao& m) {
  const bool temConta = m.queTSICTA && m.queTSICTA->Active() && !m.queTSICTA->IsEmpty();
  const int banco = static_cast<int>(temConta ? NotaCampoInteiro(m.queTSICTA, "CODBCO")
                                              : NotaCampoInteiro(m.queTGFFIN, "CODBCO"));
  if (!TemLeiauteBoletoBanco(banco))
    throw Exception(QStringLiteral("Não há leiaute de boleto para o banco %1: o boleto não foi impresso.").arg(banco));
}


QString BoletosDataTexto(db::DataSet* ds, const char* campo) {
  const QDate d = NotaCampoData(ds, campo);
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// What every boleto entry leaves behind, also after a failure: no template
// lines, no page lines, no e-mail subject, the note printer type back and
// the titles closed.
struct BoletosArrumacao {
  TfrmFuncoesImpressao& m;
  QStringList& linhas;
  int tipoImpressora;
  ~BoletosArrumacao() {
    m.EmailAssunto.clear();
    m.TipoImpressora = tipoImpressora;
    m.queTGFFIN->Close();
    linhas.clear();
    m.LinhasPagina.clear();
  }
};

void BoletosLeParametros(TfrmFuncoesImpressao& m) {
  if (m.ParamBoleto.Lido) return;
  TDmTSI& dm = m.Dm();
  m.ParamBoleto.RenovaNossoNumero = dm.ParamLogico(QStringLiteral("RENNOSSONUM")) == QLatin1String("S");
  m.ParamBoleto.BoletaSemImpostos = dm.ParamLogico(QStringLiteral("BOLETASEMIMP")) == QLatin1String("S");
  m.ParamBoleto.BoletoNaImpressoraDanfe = dm.ParamLogico(QStringLiteral("IMPBOLIMPDANFE")) == QLatin1String("S");
  m.ParamBoleto.Lido = true;
}

// The bar code, typeable line and pattern of the current boleto.
void BoletosCompoe(TfrmFuncoesImpressao& m, int conta, const QDate& vencimento, int codParc, const QString& nossoNumero,
                   double valor) {
  m.DMNossoNumero().MontaCodigoBarras(conta, TDMNossoNumero::FatorVencimento(vencimento), m.LinhaDigitavel, 0,
                                      codParc, m.DigitosCodigoBarras, m.TextoCodigoBarras, nossoNumero,
                                      num::Decimal::De(valor));
}

// CODCTABCO through "#######"-"#" (a dash before the last digit), right 9;
// a text that is not a number left 9.
QString BoletosContaMascarada(const QString& conta) {
  bool numero = false;
  const qint64 n = conta.trimmed().toLongLong(&numero);
  if (!numero) return DocumentoEsquerda(conta, 9);
  return DocumentoDireita(FormataNumeroLargura(QStringLiteral("#######\"-\"#"), static_cast<double>(n)), 9);
}

}  // namespace

TDMNossoNumero& TfrmFuncoesImpressao::DMNossoNumero() {
  if (!dmNossoNumero_) dmNossoNumero_ = CriaNossoNumero(dm_, this);
  return *dmNossoNumero_;
}

void TfrmFuncoesImpressao::LimpaNotasBoleto() {
  const QString branco = QStringLiteral(" ");
  for (int i = 1; i <= 12; ++i) {
    const QString nn = DocumentoIndice(i);
    for (const char* nome : {"nunota", "numnot", "sernot", "desdob"}) DeclaraVariavel(QLatin1String(nome) + nn, branco);
  }
}

void TfrmFuncoesImpressao::ListaNotasBoleto(const QString& nossoNum) {
  LimpaNotasBoleto();
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT NUNOTA, NUFIN, NUMNOTA, SERIENOTA, DESDOBRAMENTO"),
                      QStringLiteral("FROM TGFFIN"), QStringLiteral("WHERE NOSSONUM = :NOSSONUM"),
                      QStringLiteral("ORDER BY NUFIN")};
  q.ParamByName(QStringLiteral("NOSSONUM")).SetAsString(nossoNum);
  q.Open();
  int i = 0;
  for (q.First(); !q.Eof() && i < 12; q.Next()) {
    const QString nn = DocumentoIndice(++i);
    SetaVariavel(QStringLiteral("nunota") + nn, DocumentoDireita(QString::number(NotaCampoInteiro(&q, "NUNOTA")), 9));
    SetaVariavel(QStringLiteral("numnot") + nn, DocumentoDireita(QString::number(NotaCampoInteiro(&q, "NUMNOTA")), 6));
    SetaVariavel(QStringLiteral("sernot") + nn, DocumentoEsquerda(NotaCampoTexto(&q, "SERIENOTA"), 2));
    SetaVariavel(QStringLiteral("desdob") + nn, NotaCampoTexto(&q, "DESDOBRAMENTO"));
  }
}

int TfrmFuncoesImpressao::AplicaFilaImpressao(db::Query& titulos) {
  BoletosLeParametros(*this);
  TDMNossoNumero& nn = DMNossoNumero();
  if (!nn.TemFilaImpressao()) return 0;
  dm_.dba.InOwnTransaction([&] {
    for (; !titulos.Eof(); titulos.Next()) {
      if (NotaCampoData(&titulos, "DTVENC") == NotaCampoData(&titulos, "DTNEG")) continue;
      if (!ParamBoleto.RenovaNossoNumero && !NotaCampoTexto(&titulos, "NOSSONUM").trimmed().isEmpty()) continue;
      nn.AplicaContaFila(NotaCampoInteiro(&titulos, "NUFIN"), static_cast<int>(NotaCampoInteiro(&titulos, "CODCTABCOINT")));
    }
  });
  titulos.Close();
  titulos.Open();
  return static_cast<int>(NotaCampoInteiro(&titulos, "CODCTABCOINT"));
}

void TfrmFuncoesImpressao::CarregaBoleto(bool montaNumero, bool porNossoNumero) {
  BoletosLeParametros(*this);
  TDMNossoNumero& nn = DMNossoNumero();
  db::DataSet* t = queTGFFIN;
  // Nothing of a previous boleto stays: without a bank number this one
  // prints no typeable line and no bar code.
  LinhaDigitavel.clear();
  DigitosCodigoBarras.clear();
  TextoCodigoBarras.clear();
  nn.UltimaDuplicata.clear();

  const TDateTime hoje = os::Date();
  SetaVariavel(QStringLiteral("datasis"), os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), hoje));
  SetaVariavel(QStringLiteral("datsisx"), DataPorExtenso(hoje));
  SetaVariavel(QStringLiteral("horasis"), os::FormatDateTime(QStringLiteral("hh:nn:ss"), os::Now()));
  SetaVariavel(QStringLiteral("dataneg"), BoletosDataTexto(t, "DTNEG"));
  SetaVariavel(QStringLiteral("nomusu"),
               dm_.TamanhoNomeUsu > 0 ? DocumentoEsquerda(dm_.NomeUsuLogado, dm_.TamanhoNomeUsu) : dm_.NomeUsuLogado);
  SetaVariavel(QStringLiteral("cartei"), DocumentoDireita(NotaCampoTexto(queTSICTA, "CARTEIRA"), 3));

  const qint64 nuFin = NotaCampoInteiro(t, "NUFIN");
  const qint64 nuNota = NotaCampoInteiro(t, "NUNOTA");
  const int codParc = static_cast<int>(NotaCampoInteiro(t, "CODPARC"));
  const int conta = static_cast<int>(NotaCampoInteiro(queTSICTA, "CODCTABCOINT"));
  const QDate vencimento = NotaCampoData(t, "DTVENC");
  double valor = NotaCampoNumero(t, "VLRDESDOB");
  QString nossoNumero;
  qint64 duplicata = 0;

  if (porNossoNumero) {
    // The group's sum, stored on every title of the bank number.
    nossoNumero = NotaCampoTexto(t, "NOSSONUM").trimmed();
    BoletosCompoe(*this, conta, vencimento, codParc, nossoNumero, valor);
    const db::Field* convenioConta = NotaCampo(queTSICTA, "CONVENIO");
    nn.GravaLinhaDigitavelPorNossoNumero(conta, convenioConta && !convenioConta->IsNull() ? convenioConta->AsFloat() : 0,
                                         nossoNumero, LinhaDigitavel, DigitosCodigoBarras);
    ListaNotasBoleto(nossoNumero);
  } else {
    SetaVariavel(QStringLiteral("totnot"),
                 FormataNumeroLargura(kBoletosValor,
                                      dm_.dba
                                          .SelectValue(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                                       {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
                                          .toDouble()));
    const QString numNota = QString::number(NotaCampoInteiro(t, "NUMNOTA"));
    const QString serie = NotaCampoTexto(t, "SERIENOTA");
    const QString desdobramento = NotaCampoTexto(t, "DESDOBRAMENTO");
    SetaVariavel(QStringLiteral("nunota"), DocumentoDireita(QString::number(nuNota), 9));
    SetaVariavel(QStringLiteral("numnot"), DocumentoDireita(numNota, 6));
    SetaVariavel(QStringLiteral("desdob"), desdobramento);
    SetaVariavel(QStringLiteral("sernot"), DocumentoEsquerda(serie, 2));
    SetaVariavel(QStringLiteral("sernot3"), DocumentoEsquerda(serie, 3));
    LimpaNotasBoleto();
    SetaVariavel(QStringLiteral("nunota01"), DocumentoDireita(QString::number(nuNota), 9));
    SetaVariavel(QStringLiteral("numnot01"), DocumentoDireita(numNota, 6));
    SetaVariavel(QStringLiteral("sernot01"), DocumentoEsquerda(serie, 2));
    SetaVariavel(QStringLiteral("desdob01"), desdobramento);

    const db::Field* convenioCampo = NotaCampo(queTSICTA, "CONVENIO");
    const double convenio = convenioCampo && !convenioCampo->IsNull() ? convenioCampo->AsFloat() : 0;
    {
      // The title is locked and its numbers read again before one is drawn
      // for it: a workstation printing the same title meanwhile either
      // numbered it first (its number is printed here too) or waits for
      // this one, so the number printed is the number the title keeps.
      db::Transaction numeracao(dm_.dba);
      db::Query atual(nullptr, &dm_.dba);
      atual.SQL = QStringList{QStringLiteral("SELECT NOSSONUM, NUMDUPL FROM TGFFIN WHERE NUFIN = :NUFIN") +
                              dm_.dba.GetDialect().RowLockSql()};
      atual.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
      atual.Open();
      if (atual.IsEmpty()) throw Exception(BoletosNaoEncontrado());
      if (!ParamBoleto.RenovaNossoNumero) nossoNumero = NotaCampoTexto(&atual, "NOSSONUM").trimmed();
      duplicata = NotaCampoInteiro(&atual, "NUMDUPL");
      atual.Close();
      if (convenio == -1) {
        if (duplicata == 0)
          duplicata = nn.DefineNumeroDuplicata(nuNota, nuFin, static_cast<int>(NotaCampoInteiro(t, "CODEMP")));
      } else if (montaNumero && nossoNumero.isEmpty()) {
        qint64 sequencia = 0;
        nn.MontaNossoNumero(conta, sequencia, nossoNumero, codParc, nuFin, vencimento);
        if (!nossoNumero.isEmpty()) nn.GravaNossoNumero(nuFin, conta, convenio, nossoNumero);
      }
      numeracao.Commit();
    }
    SetaVariavel(QStringLiteral("digito"), nn.UltimaDuplicata.isEmpty() ? QStringLiteral(" ") : nn.UltimaDuplicata);

    if (!nossoNumero.isEmpty()) {
      if (ParamBoleto.BoletaSemImpostos && NotaCampoInteiro(t, "RECDESP") == 1) valor = ValorSemImpostos(nuFin, valor);
      const double juro = NotaCampoNumero(t, "VLRJURO");
      if (NotaCampoTexto(t, "TIPJURO") == QLatin1String("2") && juro > 0 &&
          dm_.ParamLogico(QStringLiteral("TAXBOLNOT")) == QLatin1String("N"))
        valor = (num::Decimal::De(valor) + num::Decimal::De(juro)).Valor();
      BoletosCompoe(*this, conta, vencimento, codParc, nossoNumero, valor);
      nn.GravaLinhaDigitavel(nuFin, LinhaDigitavel, DigitosCodigoBarras);
    }
  }
  NuFinAtual = nuFin;
  NossoNumeroAtual = nossoNumero;

  SetaVariavel(QStringLiteral("codbarnro"), DigitosCodigoBarras);
  SetaVariavel(QStringLiteral("nosnum"), nossoNumero);
  SetaVariavel(QStringLiteral("numdup"), DocumentoDireita(QString::number(porNossoNumero ? 0 : duplicata), 6));
  SetaVariavel(QStringLiteral("lindig"), LinhaDigitavel);
  SetaVariavel(QStringLiteral("numctam"), BoletosContaMascarada(NotaCampoTexto(queTSICTA, "CODCTABCO")));
  CarregaParcela(1, porNossoNumero);
  // The amount in words fills 250 characters with "#".
  const QString extenso = ValorPorExtenso(os::FormatFloat(QStringLiteral("#######0.00"), valor))
                              .left(250)
                              .leftJustified(250, QLatin1Char('#'));
  SetaVariavel(QStringLiteral("extenso"), extenso);
  SetaVariavel(QStringLiteral("extensoL1"), extenso.mid(0, 65));
  SetaVariavel(QStringLiteral("extensoL2"), extenso.mid(65, 70));

  if (!porNossoNumero) CarregaVendedor(static_cast<int>(NotaCampoInteiro(t, "CODVEND")));
  CarregaEmpresa(static_cast<int>(NotaCampoInteiro(t, "CODEMP")));
  CarregaParceiro(codParc, QString());
}

// ---- entries ------------------------------------------------------------------------------

namespace {

// Loads the model, fills the boleto and renders it to its destination with
// the subject "Boleto " + the company's name.
// The user's print queue replaces the account's printer and printer type;
// a destination the caller imposes (destinoChamador) replaces both.
void BoletosImprime(TfrmFuncoesImpressao& m, const QString& caminho, QStringList& linhas, bool montaNumero,
                    bool porNossoNumero, const QString& emailPara, const QString& destinoConta,
                    const QString& destinoChamador = QString(), bool comRenegociacao = false) {
  BoletosConfereLeiaute(m);
  TDMNossoNumero& nn = m.DMNossoNumero();
  QString saida = destinoConta;
  if (nn.TemFilaImpressao()) {
    saida = nn.ImpressoraFila();
    m.TipoImpressoraBoleto = nn.TipoImpressoraFila();
  }
  if (!destinoChamador.isEmpty()) saida = destinoChamador;
  // A boleto belongs to no note: nothing of a note printed before applies.
  m.TGFCAB->Close();
  m.CarregarModelo(caminho, linhas, -1, 0);
  // Each boleto starts from an empty variable store with the printer codes
  // of the boleto printer.
  m.TipoImpressora = m.TipoImpressoraBoleto;
  m.CarregaCodigosImpressora();
  m.CarregaBoleto(montaNumero, porNossoNumero);
  // The titles a renegotiated title replaced, and the school family of the
  // title's partner when the template asks for them.
  if (comRenegociacao) m.CarregaOrigemRenegociacao(NotaCampoInteiro(m.queTGFFIN, "NURENEG"));
  if (m.Academico) m.CarregaFamiliaEscolar(static_cast<int>(NotaCampoInteiro(m.queTGFFIN, "CODPARC")));
  m.EmailEndereco = emailPara;
  m.Destino = saida;
  m.EmailAssunto = QStringLiteral("Boleto ") +
                   m.Dm()
                       .dba
                       .SelectValue(QStringLiteral("SELECT RAZAOSOCIAL FROM TSIEMP WHERE CODEMP = :CODEMP"),
                                    {{QStringLiteral("CODEMP"),
                                      {NotaCampoInteiro(m.queTGFFIN, "CODEMP"), db::FieldType::Integer}}})
                       .toString();
  m.ModeloToImpressao(linhas, porNossoNumero);
  m.EmailAssunto.clear();
}

}  // namespace

int TfrmFuncoesImpressao::ImprimirBoletosTitulosNota(qint64 nuNota, const QString& destino) {
  CarregaTaxasJuroMulta();
  BoletosLeParametros(*this);
  QStringList linhas;
  BoletosArrumacao arrumacao{*this, linhas, TipoImpressora};
  queTGFFIN->Close();
  queTGFFIN->SQL = QStringList{QStringLiteral("SELECT * FROM TGFFIN"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
                               QStringLiteral("AND (DESDOBDUPL IS NULL)"), QStringLiteral("AND NUMNOTA <> 0"),
                               QStringLiteral("ORDER BY CODEMP, DTVENC, NUFIN")};
  queTGFFIN->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFFIN->Open();
  if (queTGFFIN->IsEmpty()) throw Exception(BoletosNaoEncontrado());
  AplicaFilaImpressao(*queTGFFIN);

  int impressos = 0;
  MotivosSemBoleto.clear();
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next()) {
    const QString titulo = QStringLiteral("Título %1: ").arg(NotaCampoInteiro(queTGFFIN, "NUFIN"));
    // A title due on its negotiation day is cash; a settled one is paid.
    if (NotaCampoData(queTGFFIN, "DTVENC") == NotaCampoData(queTGFFIN, "DTNEG")) {
      MotivosSemBoleto << titulo + QStringLiteral("vence no dia da negociação (à vista).");
      continue;
    }
    const db::Field* baixa = NotaCampo(queTGFFIN, "DHBAIXA");
    if (baixa && !baixa->IsNull()) {
      MotivosSemBoleto << titulo + QStringLiteral("já foi baixado.");
      continue;
    }
    QString destinoConta, caminho;
    const int conta = static_cast<int>(NotaCampoInteiro(queTGFFIN, "CODCTABCOINT"));
    if (!ModeloBoletoConta(static_cast<int>(NotaCampoInteiro(queTGFFIN, "CODBCO")), conta, destinoConta, caminho)) {
      MotivosSemBoleto << titulo +
                              QStringLiteral("a conta %1 não emite boleto ou não tem modelo de boleto (\"Emite Boleta\" e "
                                             "\"Modelo de Boleta\" da conta).")
                                  .arg(conta);
      continue;
    }
    // Boletos of a note may go where the caller prints the note.
    const QString chamador =
        ParamBoleto.BoletoNaImpressoraDanfe && !destino.trimmed().isEmpty() ? destino : QString();
    BoletosImprime(*this, caminho, linhas, true, false, QString(), destinoConta, chamador);
    ++impressos;
  }
  return impressos;
}

int TfrmFuncoesImpressao::ImprimirBoletoTitulo(qint64 nuFin, int conta, bool montaNumero, const QString& emailPara,
                                               bool comRenegociacao) {
  CarregaTaxasJuroMulta();
  BoletosLeParametros(*this);
  QStringList linhas;
  BoletosArrumacao arrumacao{*this, linhas, TipoImpressora};
  queTGFFIN->Close();
  queTGFFIN->SQL = QStringList{QStringLiteral("SELECT * FROM TGFFIN"), QStringLiteral("WHERE NUFIN = :NUFIN")};
  queTGFFIN->ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  queTGFFIN->Open();
  if (queTGFFIN->IsEmpty()) throw Exception(BoletosNaoEncontrado());
  const int contaFila = AplicaFilaImpressao(*queTGFFIN);
  const int contaUsada = contaFila != 0 ? contaFila
                         : conta != 0   ? conta
                                        : static_cast<int>(NotaCampoInteiro(queTGFFIN, "CODCTABCOINT"));
  QString destinoConta, caminho;
  if (!ModeloBoletoConta(static_cast<int>(NotaCampoInteiro(queTGFFIN, "CODBCO")), contaUsada, destinoConta, caminho))
    return 0;
  BoletosImprime(*this, caminho, linhas, montaNumero, false, emailPara, destinoConta, QString(), comRenegociacao);
  return 1;
}

int TfrmFuncoesImpressao::ImprimirBoletoNossoNumero(const QString& nossoNum, int conta, const QString& emailPara) {
  CarregaTaxasJuroMulta();
  BoletosLeParametros(*this);
  QStringList linhas;
  BoletosArrumacao arrumacao{*this, linhas, TipoImpressora};
  // One row of the whole bank number: its value is the sum of all its
  // titles, which must agree on due date, account and bank.
  queTGFFIN->Close();
  queTGFFIN->SQL = QStringList{
      QStringLiteral("SELECT NOSSONUM, MIN(CODPARC) AS CODPARC, MIN(LINHADIGITAVEL) AS LINHADIGITAVEL,"),
      QStringLiteral("MIN(CODIGOBARRA) AS CODIGOBARRA, MIN(DTVENC) AS DTVENC, MIN(CODTIPTIT) AS CODTIPTIT,"),
      QStringLiteral("MIN(CODCTABCOINT) AS CODCTABCOINT, MIN(CODBCO) AS CODBCO, MIN(TIPJURO) AS TIPJURO,"),
      QStringLiteral("MIN(CODNAT) AS CODNAT, MIN(CODPROJ) AS CODPROJ, MIN(CODCENCUS) AS CODCENCUS,"),
      QStringLiteral("MIN(CODEMP) AS CODEMP, MAX(DTNEG) AS DTNEG, SUM(VLRDESDOB) AS VLRDESDOB,"),
      QStringLiteral("SUM(VLRDESC) AS VLRDESC, SUM(VLRJURO) AS VLRJURO,"),
      QStringLiteral("COUNT(DISTINCT DTVENC) AS QTDVENC, COUNT(DISTINCT COALESCE(CODCTABCOINT, 0)) AS QTDCONTA,"),
      QStringLiteral("COUNT(DISTINCT CODBCO) AS QTDBANCO"),
      QStringLiteral("FROM TGFFIN"),
      QStringLiteral("WHERE NOSSONUM = :NOSSONUM"),
      QStringLiteral("GROUP BY NOSSONUM")};
  queTGFFIN->ParamByName(QStringLiteral("NOSSONUM")).SetAsString(nossoNum);
  queTGFFIN->Open();
  if (queTGFFIN->IsEmpty()) throw Exception(BoletosNaoEncontrado());
  if (NotaCampoInteiro(queTGFFIN, "QTDVENC") > 1 || NotaCampoInteiro(queTGFFIN, "QTDCONTA") > 1 ||
      NotaCampoInteiro(queTGFFIN, "QTDBANCO") > 1)
    throw Exception(QStringLiteral("Títulos do boleto %1 divergem em vencimento, conta ou banco.").arg(nossoNum));
  QString destinoConta, caminho;
  if (!ModeloBoletoConta(0, conta, destinoConta, caminho)) return 0;
  BoletosImprime(*this, caminho, linhas, false, true, emailPara, destinoConta);
  return 1;
}

void RegistraLeiauteBoletoBanco(int banco, bool temLeiaute) {
  if (temLeiaute) BoletosBancosComLeiaute().insert(banco);
  else BoletosBancosComLeiaute().remove(banco);
}

bool TemLeiauteBoletoBanco(int banco) { return BoletosBancosComLeiaute().contains(banco); }

int ImprimirBoletosNota(qint64 nuNota, const QString& destino) {
  IniciaFuncoesImpressao();
  TfrmFuncoesImpressao::Rastro().clear();
  return FuncoesImpressao().ImprimirBoletosTitulosNota(nuNota, destino);
}
