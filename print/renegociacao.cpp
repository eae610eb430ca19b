// Finance documents of the template printer that are not boletos: the
// renegotiation document (the titles a renegotiation replaced and the ones
// it created), the renegotiated-title list a boleto prints, and the
// financial-movement document of one title.
//
// Renegotiation numbers carry a sign on the titles (+n or -n): every query
// binds both. Printing never commits.
#include <cmath>
#include <initializer_list>
#include <utility>

#include "base/DmTSI.h"
#include "base/mascaras.h"
#include "base/rotinas.h"
#include "base/servicos/IExtenso.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "print/frmFuncoesImpressao.h"
#include "print/notaCampos.h"

namespace {

const QString kRenegValor = QStringLiteral("###,###,##0.00");

// The select item of the created-titles query that shows the renegotiation
// number; each document puts the number it prints in its place, so that a
// created title renegotiated again later shows this renegotiation.
const QString kRenegItemNumero = QStringLiteral("ABS(FIN.NURENEG) * 1.0");
const QString kRenegItemImpresso = QStringLiteral("ABS(CAST(:NURENEGIMPRESSO AS INTEGER)) * 1.0");
const char* const kRenegSqlDefinido = "dvSqlDefinido";

QString RenegData(db::DataSet* ds, const char* campo, const QString& formato) {
  const db::Field* f = NotaCampo(ds, campo);
  return f && !f->IsNull() ? os::FormatDateTime(formato, f->AsDateTime()) : QString();
}

QString RenegNumero(db::DataSet* ds, const char* campo, int largura) {
  return AlinhaDireita(QString::number(NotaCampoInteiro(ds, campo)), largura);
}

// Opens a query with its SQL and integer parameters.
void RenegAbre(db::Query& q, const QStringList& sql, std::initializer_list<std::pair<const char*, qint64>> params) {
  q.Close();
  q.SQL = sql;
  for (const auto& p : params) q.ParamByName(QLatin1String(p.first)).SetAsInteger(p.second);
  q.Open();
}

// The template path and destination of a document whose numbering row of
// company 1 has the key `chave`; empty texts without a row or model (the
// loader then names the missing template).
void RenegModeloDocumento(TfrmFuncoesImpressao& m, const QString& chave, QString& caminho, QString& destino) {
  caminho.clear();
  destino.clear();
  db::Query num(nullptr, &m.Dm().dba);
  num.SQL = QStringList{QStringLiteral("SELECT MODNOTAFIS, IMPNOTA"), QStringLiteral("FROM TGFNUM"),
                        QStringLiteral("WHERE CODEMP = 1"), QStringLiteral("AND ARQUIVO = :ARQUIVO")};
  num.ParamByName(QStringLiteral("ARQUIVO")).SetAsString(chave);
  num.Open();
  if (num.IsEmpty()) return;
  destino = NotaCampoTexto(&num, "IMPNOTA").trimmed();
  db::Query mon(nullptr, &m.Dm().dba);
  RenegAbre(mon, {QStringLiteral("SELECT CAMINHO FROM TGFMON WHERE CODMODNF = :CODMODNF")},
            {{"CODMODNF", NotaCampoInteiro(&num, "MODNOTAFIS")}});
  caminho = NotaCampoTexto(&mon, "CAMINHO").trimmed();
}

// While a renegotiation document renders, its two sections fill their line
// variables from the module.
class RenegPreenchedor : public TPreenchedorImpressao {
 public:
  explicit RenegPreenchedor(TfrmFuncoesImpressao& m) : m_(m) {}
  void PreencheReneg(db::DataSet& linha, bool origem) override {
    Q_UNUSED(linha);
    if (origem)
      m_.CarregaTituloOrigem();
    else
      m_.CarregaTituloDestino();
  }

 private:
  TfrmFuncoesImpressao& m_;
};

// What a finance document leaves behind, also after a failure: no template
// lines, no page lines, the filler and printer type it found.
struct RenegArrumacao {
  TfrmFuncoesImpressao& m;
  QStringList& linhas;
  TPreenchedorImpressao* preenchedor;
  int tipoImpressora;
  bool fechaTitulo;
  ~RenegArrumacao() {
    m.DefinePreenchedor(preenchedor);
    m.TipoImpressora = tipoImpressora;
    if (fechaTitulo) m.queTGFFIN->Close();
    linhas.clear();
    m.LinhasPagina.clear();
  }
};

// The module's title query on one title.
void RenegAbreTitulo(TfrmFuncoesImpressao& m, qint64 nuFin) {
  RenegAbre(*m.queTGFFIN, {QStringLiteral("SELECT * FROM TGFFIN"), QStringLiteral("WHERE NUFIN = :NUFIN")},
            {{"NUFIN", nuFin}});
}

// Date, user and time of the print.
void RenegVariaveisSistema(TfrmFuncoesImpressao& m) {
  const TDateTime hoje = os::Date();
  m.SetaVariavel(QStringLiteral("datasis"), os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), hoje));
  m.SetaVariavel(QStringLiteral("datsisx"), TfrmFuncoesImpressao::DataPorExtenso(hoje));
  m.SetaVariavel(QStringLiteral("horasis"), os::FormatDateTime(QStringLiteral("hh:nn:ss"), os::Now()));
  const TDmTSI& dm = m.Dm();
  m.SetaVariavel(QStringLiteral("nomusu"),
                 dm.TamanhoNomeUsu > 0 ? AlinhaEsquerda(dm.NomeUsuLogado, dm.TamanhoNomeUsu) : dm.NomeUsuLogado);
}

// Line variables of a row of the origin or created titles.
void RenegCarregaTitulo(TfrmFuncoesImpressao& m, db::Query* linha) {
  m.SetaVariavel(QStringLiteral("dataneg"), RenegData(linha, "DTNEG", QStringLiteral("dd/mm/yyyy")));
  m.SetaVariavel(QStringLiteral("numnot"), RenegNumero(linha, "NUMNOTA", 6));
  const QString serie = NotaCampoTexto(linha, "SERIENOTA");
  m.SetaVariavel(QStringLiteral("sernot"), AlinhaEsquerda(serie, 2));
  m.SetaVariavel(QStringLiteral("sernot3"), AlinhaEsquerda(serie, 3));
  m.SetaVariavel(QStringLiteral("nosnum"), NotaCampoTexto(linha, "NOSSONUM"));
  RenegAbreTitulo(m, NotaCampoInteiro(linha, "NUFIN"));
  db::Query* titulo = m.queTGFFIN;
  m.CarregaEmpresa(static_cast<int>(NotaCampoInteiro(titulo, "CODEMP")));
  m.CarregaParceiro(static_cast<int>(NotaCampoInteiro(titulo, "CODPARC")), QString());
  m.CarregaParcela(1, false);
}

// The renegotiated titles of a boleto (`queReneg`), made on first use.
db::Query& RenegConsultaReneg(TfrmFuncoesImpressao& m) {
  auto* q = m.findChild<db::Query*>(QStringLiteral("queReneg"), Qt::FindDirectChildrenOnly);
  if (!q) {
    q = new db::Query(&m, &m.Dm().dba);
    q->setObjectName(QStringLiteral("queReneg"));
    q->SQL = QStringList{QStringLiteral("SELECT FIN.NUMNOTA, FIN.DTNEG, FIN.VLRDESDOB, FIN.DESDOBRAMENTO, FIN.NUNOTA"),
                         QStringLiteral("FROM TGFFIN FIN"), QStringLiteral("WHERE FIN.RECDESP = 0"),
                         QStringLiteral("AND (FIN.NURENEG = :NURENEG OR FIN.NURENEG = :NURENEGNEG)"),
                         QStringLiteral("ORDER BY FIN.NUFIN")};
  }
  return *q;
}

// One entry of a boleto's renegotiated-title list from the current row.
void RenegItemBoleto(TfrmFuncoesImpressao& m, int indice, db::DataSet* linha) {
  const QString nn = QStringLiteral("%1").arg(indice, 2, 10, QLatin1Char('0'));
  m.SetaVariavel(QStringLiteral("bnumnot") + nn, RenegNumero(linha, "NUMNOTA", 6));
  m.SetaVariavel(QStringLiteral("bvlrven") + nn, FormataNumeroLargura(kRenegValor, NotaCampoNumero(linha, "VLRDESDOB")));
  m.SetaVariavel(QStringLiteral("bdatneg") + nn, RenegData(linha, "DTNEG", QStringLiteral("dd/mm/yy")));
  m.SetaVariavel(QStringLiteral("bdesdob") + nn, AlinhaEsquerda(NotaCampoTexto(linha, "DESDOBRAMENTO"), 2));
}

}  // namespace

// ---- renegotiation document ------------------------------------------------------------

void TfrmFuncoesImpressao::AbreRenegociacao(qint64 nuReneg) {
  queRenegOrigem->Close();
  queRenegOrigem->ParamByName(QStringLiteral("NURENEG1")).SetAsInteger(nuReneg);
  queRenegOrigem->ParamByName(QStringLiteral("NURENEG2")).SetAsInteger(-nuReneg);
  queRenegOrigem->Open();
  if (queRenegOrigem->IsEmpty())
    throw Exception(QStringLiteral("Título originai da renegociação não foi encontrado!"));
  queRenegDestino->Close();
  queRenegDestino->ParamByName(QStringLiteral("NURENEG1")).SetAsInteger(nuReneg);
  queRenegDestino->ParamByName(QStringLiteral("NURENEG2")).SetAsInteger(-nuReneg);
  if (queRenegDestino->SQL.join(QLatin1Char('\n')).contains(QLatin1String(":NURENEGIMPRESSO")))
    queRenegDestino->ParamByName(QStringLiteral("NURENEGIMPRESSO")).SetAsInteger(nuReneg);
  queRenegDestino->Open();
  queTGFFIN->Close();
  queTGFFIN->SQL = QStringList{QStringLiteral("SELECT * FROM TGFFIN"), QStringLiteral("WHERE NUFIN = :NUFIN")};
}

void TfrmFuncoesImpressao::CarregaRenegociacao() {
  CarregaCodigosImpressora();
  RenegVariaveisSistema(*this);
  queRenegOrigem->First();
  CarregaEmpresa(static_cast<int>(NotaCampoInteiro(queRenegOrigem, "CODEMP")));
  CarregaParceiro(static_cast<int>(NotaCampoInteiro(queRenegOrigem, "CODPARC")), QString());
}

void TfrmFuncoesImpressao::CarregaTituloOrigem() { RenegCarregaTitulo(*this, queRenegOrigem); }

void TfrmFuncoesImpressao::CarregaTituloDestino() { RenegCarregaTitulo(*this, queRenegDestino); }

void TfrmFuncoesImpressao::ImprimirRenegociacao(qint64 nuReneg) {
  const qint64 n = qAbs(nuReneg);
  Rastro().clear();
  QStringList linhas;
  RenegPreenchedor preenchedor(*this);
  RenegArrumacao arrumacao{*this, linhas, Preenchedor(), TipoImpressora, false};
  // The created-titles query from its defined text, with the number being
  // printed (bound) in place of each title's own.
  queRenegDestino->Close();
  QVariant definido = queRenegDestino->property(kRenegSqlDefinido);
  if (!definido.isValid()) {
    definido = queRenegDestino->SQL;
    queRenegDestino->setProperty(kRenegSqlDefinido, definido);
  }
  QStringList sql = definido.toStringList();
  for (QString& linha : sql) linha.replace(kRenegItemNumero, kRenegItemImpresso);
  queRenegDestino->SQL = sql;
  AbreRenegociacao(n);

  QString caminho, destino;
  RenegModeloDocumento(*this, QStringLiteral("IMPRENEG"), caminho, destino);
  // The document prints no note: a note left open by an earlier print is
  // neither logged nor checked by the output.
  TGFCAB->Close();
  TipoImpressora = -1;
  CarregarModelo(caminho, linhas, -1, 0);
  DefinePreenchedor(&preenchedor);
  CarregaRenegociacao();
  EmailEndereco.clear();
  Destino = destino;
  ModeloToImpressao(linhas, false);
}

// ---- renegotiated-title list of a boleto -------------------------------------------

void TfrmFuncoesImpressao::CarregaOrigemRenegociacao(qint64 nuReneg) {
  for (int i = 1; i <= 50; ++i) {
    const QString nn = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    DeclaraVariavel(QStringLiteral("bdatneg") + nn, Espacos(8));
    DeclaraVariavel(QStringLiteral("bnumnot") + nn, Espacos(6));
    DeclaraVariavel(QStringLiteral("bvlrven") + nn, Espacos(14));
    DeclaraVariavel(QStringLiteral("bdesdob") + nn, Espacos(2));
  }
  // Number 0 is no renegotiation: it would list every title never
  // renegotiated.
  db::Query& reneg = RenegConsultaReneg(*this);
  reneg.Close();
  if (nuReneg != 0) {
    reneg.ParamByName(QStringLiteral("NURENEG")).SetAsInteger(nuReneg);
    reneg.ParamByName(QStringLiteral("NURENEGNEG")).SetAsInteger(-nuReneg);
    reneg.Open();
  }
  if (!reneg.Active() || reneg.IsEmpty()) {
    RenegItemBoleto(*this, 1, queTGFFIN);
    return;
  }
  int indice = 0;
  for (reneg.First(); !reneg.Eof(); reneg.Next()) RenegItemBoleto(*this, ++indice, &reneg);
}

// ---- financial-movement document ---------------------------------------------------

void TfrmFuncoesImpressao::CarregaMovimentoFinanceiro() {
  db::Query* titulo = queTGFFIN;
  CarregaCodigosImpressora();
  LimpaParcela(1);
  TGFCAB->Close();
  TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NotaCampoInteiro(titulo, "NUNOTA"));
  TGFCAB->Open();

  RenegVariaveisSistema(*this);
  SetaVariavel(QStringLiteral("dataneg"), RenegData(titulo, "DTNEG", QStringLiteral("dd/mm/yyyy")));
  SetaVariavel(QStringLiteral("nunota"), RenegNumero(titulo, "NUNOTA", 9));
  SetaVariavel(QStringLiteral("numnot"), RenegNumero(titulo, "NUMNOTA", 6));
  const QString serie = NotaCampoTexto(titulo, "SERIENOTA");
  SetaVariavel(QStringLiteral("sernot"), AlinhaEsquerda(serie, 2));
  SetaVariavel(QStringLiteral("sernot3"), AlinhaEsquerda(serie, 3));

  CarregaParcela(1, false);

  // The amount in words, filled to 250 with "#", and its two print lines.
  const QString extenso = PreencheDireita(
      ValorPorExtenso(os::FormatFloat(QStringLiteral("#######0.00"), std::fabs(NotaCampoNumero(titulo, "VLRDESDOB")))),
      250, QLatin1Char('#'));
  SetaVariavel(QStringLiteral("extenso"), extenso);
  SetaVariavel(QStringLiteral("extensoL1"), extenso.mid(0, 65));
  SetaVariavel(QStringLiteral("extensoL2"), extenso.mid(65, 70));

  CarregaVendedor(static_cast<int>(NotaCampoInteiro(titulo, "CODVEND")));
  CarregaEmpresa(static_cast<int>(NotaCampoInteiro(titulo, "CODEMP")));
  CarregaParceiro(static_cast<int>(NotaCampoInteiro(titulo, "CODPARC")), QString());
}

void TfrmFuncoesImpressao::ImprimirMovimentoFinanceiro(qint64 nuFin) {
  Rastro().clear();
  CarregaTaxasJuroMulta();
  RenegAbreTitulo(*this, nuFin);
  QStringList linhas;
  RenegArrumacao arrumacao{*this, linhas, Preenchedor(), TipoImpressora, true};
  if (queTGFFIN->IsEmpty()) throw Exception(QStringLiteral("O Financeiro não foi encontrado para imprimir!"));

  QString caminho, destino;
  RenegModeloDocumento(*this, QStringLiteral("IMPMVFIN"), caminho, destino);
  AbreContaBancaria(static_cast<int>(NotaCampoInteiro(queTGFFIN, "CODBCO")),
                    static_cast<int>(NotaCampoInteiro(queTGFFIN, "CODCTABCOINT")));
  TipoImpressora = -1;
  CarregarModelo(caminho, linhas, -1, 0);
  // The plain filler: the template's variables are all set here.
  DefinePreenchedor(nullptr);
  CarregaMovimentoFinanceiro();
  if (Academico) CarregaFamiliaEscolar(static_cast<int>(NotaCampoInteiro(queTGFFIN, "CODPARC")));
  EmailEndereco.clear();
  Destino = destino;
  ModeloToImpressao(linhas, false);
}
