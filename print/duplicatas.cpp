// Boleto grouping and trade bills. The grouping gives the open receivable
// titles of several notes one bank number, bar code and typeable line per
// group of partner and keys, writes them on the group's own titles and marks
// the notes; the selection hub then prints one boleto per bank number. A
// trade bill (duplicata) prints a list of titles of one partner with the
// company's "DUPLICATAS" model: the titles as instalments, the notes behind
// them (through renegotiations too), the settled amounts per title type, the
// totals in words and the partner's protest office.
#include <QDate>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/mascaras.h"
#include "base/rotinas.h"
#include "base/servicos/IDmNossoNumero.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/IExtenso.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "print/frmFuncoesImpressao.h"
#include "print/notaCampos.h"

namespace {

const QString kDuplicatasValor = QStringLiteral("###,###,##0.00");
const QString kDuplicatasMarcador = QStringLiteral("/*LISTA_NOTAS*/");
// Slots of settled amounts per title type; the last one sums every type
// met after the first ones filled the others.
constexpr int kDuplicatasTiposBaixa = 100;

QString DuplicatasDataTexto(db::DataSet* ds, const char* campo, const QString& formato) {
  const db::Field* f = NotaCampo(ds, campo);
  return f && !f->IsNull() ? os::FormatDateTime(formato, f->AsDateTime()) : QString();
}

// The integers of a list (comma-separated text or list of texts), checked
// one by one: anything else stops with the routine library's message.
QList<qint64> DuplicatasInteiros(const QStringList& itens) {
  QStringList linhas;
  for (const QString& item : itens) linhas << item.trimmed();
  // Only checks: the order and duplicates of its answer do not matter here.
  JuntaListaInteiros(linhas.join(QLatin1Char('\n')), QStringLiteral(","));
  QList<qint64> numeros;
  for (const QString& linha : linhas) numeros << linha.toLongLong();
  return numeros;
}

// Puts ":PREFIXO1, :PREFIXO2 ..." in place of a marker and binds each
// number as an integer.
void DuplicatasListaParametros(db::Query& q, const QString& marcador, const QString& prefixo,
                               const QList<qint64>& numeros) {
  QStringList nomes;
  for (int i = 1; i <= numeros.size(); ++i) nomes << QLatin1Char(':') + prefixo + QString::number(i);
  for (QString& linha : q.SQL) linha.replace(marcador, nomes.join(QStringLiteral(", ")));
  for (int i = 0; i < numeros.size(); ++i) q.ParamByName(prefixo + QString::number(i + 1)).SetAsInteger(numeros[i]);
}

// The amount in words of 250 characters filled with "#", and its two
// printed lines.
void DuplicatasExtenso(TfrmFuncoesImpressao& m, const QString& sufixo, double valor) {
  const QString extenso = ValorPorExtenso(os::FormatFloat(QStringLiteral("#######0.00"), valor))
                              .left(250)
                              .leftJustified(250, QLatin1Char('#'));
  m.SetaVariavel(QStringLiteral("extenso") + sufixo, extenso);
  m.SetaVariavel(QStringLiteral("extensoL1") + sufixo, extenso.mid(0, 65));
  m.SetaVariavel(QStringLiteral("extensoL2") + sufixo, extenso.mid(65, 70));
}

// What a trade bill leaves behind, also after a failure: no template lines,
// no page lines, the titles closed and the note printer type back.
struct DuplicatasArrumacao {
  TfrmFuncoesImpressao& m;
  QStringList& linhas;
  int tipoImpressora;
  ~DuplicatasArrumacao() {
    m.TipoImpressora = tipoImpressora;
    m.queTGFFIN->Close();
    linhas.clear();
    m.LinhasPagina.clear();
  }
};

// The keys a group of titles shares.
struct DuplicatasChave {
  qint64 codParc = 0, codTipVenda = 0, codNat = 0, codCenCus = 0, codProj = 0, conta = 0;
  QDate vencimento;
  bool operator==(const DuplicatasChave&) const = default;
};

// The grouping keys of a row; the account column is CODCTABCOINT on a
// title and CODCTABCO on a group row.
DuplicatasChave DuplicatasChaveDe(db::DataSet& d, const char* colunaConta) {
  DuplicatasChave c;
  c.codParc = NotaCampoInteiro(&d, "CODPARC");
  c.codTipVenda = NotaCampoInteiro(&d, "CODTIPVENDA");
  c.vencimento = NotaCampoData(&d, "DTVENC");
  c.codNat = NotaCampoInteiro(&d, "CODNAT");
  c.codCenCus = NotaCampoInteiro(&d, "CODCENCUS");
  c.codProj = NotaCampoInteiro(&d, "CODPROJ");
  c.conta = NotaCampoInteiro(&d, colunaConta);
  return c;
}
DuplicatasChave DuplicatasChaveTitulo(db::DataSet& t) { return DuplicatasChaveDe(t, "CODCTABCOINT"); }
DuplicatasChave DuplicatasChaveGrupo(db::DataSet& g) { return DuplicatasChaveDe(g, "CODCTABCO"); }

}  // namespace

// ---- grouping -------------------------------------------------------------------------------

void TfrmFuncoesImpressao::MarcaAgrupamentoNota(qint64 nuNota, const QString& marca) {
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET AGRUPBOL = :AGRUPBOL WHERE NUNOTA = :NUNOTA"),
                  {{QStringLiteral("AGRUPBOL"), {marca, db::FieldType::String}},
                   {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}});
}

double TfrmFuncoesImpressao::ConvenioConta(int conta) {
  if (!queConvenioConta) {
    queConvenioConta = new db::Query(this, &dm_.dba);
    queConvenioConta->setObjectName(QStringLiteral("queConvenioConta"));
    queConvenioConta->SQL = QStringList{QStringLiteral("SELECT CONVENIO"), QStringLiteral("FROM TSICTA"),
                                        QStringLiteral("WHERE CODCTABCOINT = :CODCTABCOINT")};
  }
  // Asked again for the same account, the open answer serves.
  if (!queConvenioConta->Active() ||
      queConvenioConta->ParamByName(QStringLiteral("CODCTABCOINT")).AsInteger() != conta) {
    queConvenioConta->Close();
    queConvenioConta->ParamByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(conta);
    queConvenioConta->Open();
  }
  return NotaCampoNumero(queConvenioConta, "CONVENIO");
}

void TfrmFuncoesImpressao::AgruparBoletosNotas(const QStringList& notas) {
  const QList<qint64> numeros = DuplicatasInteiros(notas);
  if (numeros.isEmpty()) return;
  if (!queTGFFINAgrupar) {
    queTGFFINAgrupar = new db::Query(this, &dm_.dba);
    queTGFFINAgrupar->setObjectName(QStringLiteral("queTGFFINAgrupar"));
    SqlTGFFINAgrupar = QStringList{
        QStringLiteral("SELECT FIN.CODPARC, FIN.NUFIN, CAB.CODTIPVENDA, FIN.DTVENC, FIN.DTNEG, FIN.CODNAT,"),
        QStringLiteral("FIN.CODCENCUS, FIN.CODPROJ, FIN.CODCTABCOINT, FIN.VLRDESDOB, PAR.AGRUPBOLEMPDIF,"),
        QStringLiteral("FIN.NOSSONUM, FIN.DHBAIXA, FIN.CODBCO, FIN.NUNOTA"),
        QStringLiteral("FROM TGFFIN FIN"),
        QStringLiteral("LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = FIN.NUNOTA"),
        QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC"),
        QStringLiteral("WHERE FIN.RECDESP = 1"),
        QStringLiteral("AND FIN.NUNOTA IN (") + kDuplicatasMarcador + QLatin1Char(')'),
        QStringLiteral("ORDER BY FIN.NUFIN")};
    auto* grupos = new db::MemoryTable(this);
    grupos->setObjectName(QStringLiteral("memTitulosAgrupar"));
    using T = db::FieldType;
    grupos->FieldDefs = {{QStringLiteral("CODPARC"), T::Integer},     {QStringLiteral("CODTIPVENDA"), T::Integer},
                         {QStringLiteral("DTVENC"), T::DateTime},     {QStringLiteral("CODNAT"), T::Integer},
                         {QStringLiteral("CODCENCUS"), T::Integer},   {QStringLiteral("CODPROJ"), T::Integer},
                         {QStringLiteral("NOSSONUMERO"), T::String, 20}, {QStringLiteral("ValorBoleta"), T::Float},
                         {QStringLiteral("CODCTABCO"), T::Integer},   {QStringLiteral("NUFIN"), T::Integer},
                         {QStringLiteral("CONTADOR"), T::Integer},
                         // The titles of the group, comma-separated: only
                         // they receive its bank number.
                         {QStringLiteral("TITULOS"), T::Memo}};
    memTitulosAgrupar = grupos;
  }
  db::Query& titulos = *queTGFFINAgrupar;
  db::DataSet& grupos = *memTitulosAgrupar;
  TDMNossoNumero& nn = DMNossoNumero();

  // One transaction (a savepoint in the caller's) from the read of the
  // titles to the last write: the notes' titles are locked first, in one
  // order, and read again under the lock, so that a second user grouping
  // some of the same titles waits and then finds them numbered; titles that
  // already hold a bank number are left as they are. Bank numbers are drawn
  // inside this transaction, only for the groups written.
  dm_.dba.InOwnTransaction([&] {
    db::Query trava(nullptr, &dm_.dba);
    trava.SQL = QStringList{QStringLiteral("SELECT NUFIN FROM TGFFIN"), QStringLiteral("WHERE RECDESP = 1"),
                            QStringLiteral("AND NUNOTA IN (") + kDuplicatasMarcador + QLatin1Char(')'),
                            QStringLiteral("ORDER BY NUFIN") + dm_.dba.GetDialect().RowLockSql()};
    DuplicatasListaParametros(trava, kDuplicatasMarcador, QStringLiteral("NUNOTA"), numeros);
    trava.Open();
    trava.Close();

    // Each grouping starts from the text with its marker.
    titulos.Close();
    titulos.SQL = SqlTGFFINAgrupar;
    DuplicatasListaParametros(titulos, kDuplicatasMarcador, QStringLiteral("NUNOTA"), numeros);
    titulos.Open();
    AplicaFilaImpressao(titulos);
    if (AntesDeGravarGrupos) AntesDeGravarGrupos();

    grupos.Close();
    grupos.Open();
    for (titulos.First(); !titulos.Eof(); titulos.Next()) {
      if (NotaCampoData(&titulos, "DTVENC") == NotaCampoData(&titulos, "DTNEG")) continue;
      const db::Field* baixa = NotaCampo(&titulos, "DHBAIXA");
      if (baixa && !baixa->IsNull()) continue;
      if (!NotaCampoTexto(&titulos, "NOSSONUM").trimmed().isEmpty()) continue;
      const int conta = static_cast<int>(NotaCampoInteiro(&titulos, "CODCTABCOINT"));
      QString destino, caminho;
      if (!ModeloBoletoConta(0, conta, destino, caminho)) continue;

      const DuplicatasChave chave = DuplicatasChaveTitulo(titulos);
      const bool agrupa = NotaCampoTexto(&titulos, "AGRUPBOLEMPDIF") == QLatin1String("S");
      const qint64 nuFin = NotaCampoInteiro(&titulos, "NUFIN");
      const num::Decimal valor = num::Dec(NotaCampoNumero(&titulos, "VLRDESDOB"));
      bool achou = false;
      if (agrupa)
        for (grupos.First(); !grupos.Eof(); grupos.Next())
          if (DuplicatasChaveGrupo(grupos) == chave) {
            achou = true;
            break;
          }
      if (achou) {
        grupos.Edit();
        grupos.FieldByName(QStringLiteral("ValorBoleta"))
            .SetAsFloat((num::Dec(NotaCampoNumero(&grupos, "ValorBoleta")) + valor).Valor());
        grupos.FieldByName(QStringLiteral("CONTADOR")).SetAsInteger(NotaCampoInteiro(&grupos, "CONTADOR") + 1);
        grupos.FieldByName(QStringLiteral("TITULOS"))
            .SetAsString(NotaCampoTexto(&grupos, "TITULOS") + QLatin1Char(',') + QString::number(nuFin));
        grupos.Post();
        continue;
      }
      qint64 duplicata = 0;
      QString nossoNumero;
      nn.MontaNossoNumero(conta, duplicata, nossoNumero, static_cast<int>(chave.codParc), 0, chave.vencimento);
      grupos.Append();
      grupos.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(chave.codParc);
      grupos.FieldByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(chave.codTipVenda);
      grupos.FieldByName(QStringLiteral("DTVENC")).SetAsDateTime(titulos.FieldByName(QStringLiteral("DTVENC")).AsDateTime());
      grupos.FieldByName(QStringLiteral("CODNAT")).SetAsInteger(chave.codNat);
      grupos.FieldByName(QStringLiteral("CODCENCUS")).SetAsInteger(chave.codCenCus);
      grupos.FieldByName(QStringLiteral("CODPROJ")).SetAsInteger(chave.codProj);
      grupos.FieldByName(QStringLiteral("CODCTABCO")).SetAsInteger(chave.conta);
      grupos.FieldByName(QStringLiteral("NOSSONUMERO")).SetAsString(nossoNumero.right(12));
      grupos.FieldByName(QStringLiteral("ValorBoleta")).SetAsFloat(valor.Valor());
      grupos.FieldByName(QStringLiteral("CONTADOR")).SetAsInteger(1);
      grupos.FieldByName(QStringLiteral("NUFIN")).SetAsInteger(agrupa ? 0 : nuFin);
      grupos.FieldByName(QStringLiteral("TITULOS")).SetAsString(QString::number(nuFin));
      grupos.Post();
    }

    for (grupos.First(); !grupos.Eof(); grupos.Next()) {
      const int conta = static_cast<int>(NotaCampoInteiro(&grupos, "CODCTABCO"));
      const QString nossoNumero = NotaCampoTexto(&grupos, "NOSSONUMERO");
      const QString marca = NotaCampoInteiro(&grupos, "CONTADOR") > 1 ? QStringLiteral("A") : QStringLiteral("N");
      QString linha, digitos, padrao;
      nn.MontaCodigoBarras(conta, TDMNossoNumero::FatorVencimento(NotaCampoData(&grupos, "DTVENC")), linha, 0,
                           static_cast<int>(NotaCampoInteiro(&grupos, "CODPARC")), digitos, padrao, nossoNumero,
                           num::Decimal::De(NotaCampoNumero(&grupos, "ValorBoleta")));
      bool primeiro = true;
      for (const QString& texto : NotaCampoTexto(&grupos, "TITULOS").split(QLatin1Char(','))) {
        const qint64 nuFin = texto.toLongLong();
        if (!nossoNumero.isEmpty()) {
          // The group's titles share the number its first title took.
          if (primeiro) nn.GravaNossoNumero(nuFin, conta, ConvenioConta(conta), nossoNumero);
          else nn.GravaNossoNumeroDoGrupo(nuFin, conta, ConvenioConta(conta), nossoNumero);
          primeiro = false;
          nn.GravaLinhaDigitavel(nuFin, linha, digitos);
        }
        if (titulos.Locate(QStringLiteral("NUFIN"), {nuFin}))
          MarcaAgrupamentoNota(NotaCampoInteiro(&titulos, "NUNOTA"), marca);
      }
    }
  });
}

// ---- trade bills ---------------------------------------------------------------------------

void TfrmFuncoesImpressao::AbreTitulos(const QString& listaNufin) {
  const QList<qint64> numeros = DuplicatasInteiros(listaNufin.split(QLatin1Char(',')));
  queTGFFIN->Close();
  queTGFFIN->SQL = QStringList{QStringLiteral("SELECT * FROM TGFFIN"), QStringLiteral("WHERE NUFIN IN(/*TITULOS*/)"),
                               QStringLiteral("ORDER BY CODEMP, DTVENC, NUFIN")};
  DuplicatasListaParametros(*queTGFFIN, QStringLiteral("/*TITULOS*/"), QStringLiteral("NUFIN"), numeros);
  queTGFFIN->Open();
  if (queTGFFIN->IsEmpty()) throw Exception(QStringLiteral("O Financeiro não foi encontrado!"));
}

void TfrmFuncoesImpressao::ImprimirDuplicatasTitulos(const QString& listaNufin) {
  CarregaTaxasJuroMulta();
  QStringList linhas;
  DuplicatasArrumacao arrumacao{*this, linhas, TipoImpressora};
  AbreTitulos(listaNufin);

  // One partner and one company per trade bill: its header is the first
  // title's and its partner and company the last one's.
  const qint64 codParc = NotaCampoInteiro(queTGFFIN, "CODPARC");
  const qint64 codEmp = NotaCampoInteiro(queTGFFIN, "CODEMP");
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next())
    if (NotaCampoInteiro(queTGFFIN, "CODPARC") != codParc || NotaCampoInteiro(queTGFFIN, "CODEMP") != codEmp)
      throw Exception(QStringLiteral("Duplicata com títulos de parceiros ou empresas diferentes."));
  queTGFFIN->First();

  db::Query numeracao(nullptr, &dm_.dba);
  numeracao.SQL = QStringList{QStringLiteral("SELECT MODNOTAFIS, IMPNOTA FROM TGFNUM"),
                              QStringLiteral("WHERE CODEMP = :CODEMP"), QStringLiteral("AND   ARQUIVO = :ARQUIVO")};
  numeracao.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  numeracao.ParamByName(QStringLiteral("ARQUIVO")).SetAsString(QStringLiteral("DUPLICATAS"));
  numeracao.Open();
  db::Query modelo(nullptr, &dm_.dba);
  modelo.SQL = QStringList{QStringLiteral("SELECT M.CAMINHO, M.TIPOIMPRESSORA"), QStringLiteral("FROM TGFMON M"),
                           QStringLiteral("WHERE M.CODMODNF = :CODMODNF")};
  modelo.ParamByName(QStringLiteral("CODMODNF")).SetAsInteger(NotaCampoInteiro(&numeracao, "MODNOTAFIS"));
  modelo.Open();
  const QString caminho = NotaCampoTexto(&modelo, "CAMINHO").trimmed();
  if (caminho.isEmpty())
    throw Exception(
        QStringLiteral("Modelo para impressão de Duplicatas não configurado em Avançado/Preferências/Empresa."));
  const db::Field* tipo = NotaCampo(&modelo, "TIPOIMPRESSORA");

  // A trade bill belongs to no note loaded before it.
  TGFCAB->Close();
  CarregarModelo(caminho, linhas, -1, 0);
  TipoImpressora = tipo && !tipo->IsNull() ? static_cast<int>(tipo->AsInteger()) : -1;
  CarregaDuplicatas();
  EmailEndereco.clear();
  Destino = NotaCampoTexto(&numeracao, "IMPNOTA");
  ModeloToImpressao(linhas, false);
}

void TfrmFuncoesImpressao::CarregaDuplicatas() {
  db::DataSet* t = queTGFFIN;
  // Nothing of a boleto printed before shows on the trade bill.
  LinhaDigitavel.clear();
  DigitosCodigoBarras.clear();
  TextoCodigoBarras.clear();

  CarregaCodigosImpressora();
  t->First();
  TGFCAB->Close();
  TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NotaCampoInteiro(t, "NUNOTA"));
  TGFCAB->Open();

  const TDateTime hoje = os::Date();
  SetaVariavel(QStringLiteral("datasis"), os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), hoje));
  SetaVariavel(QStringLiteral("datsisx"), DataPorExtenso(hoje));
  SetaVariavel(QStringLiteral("horasis"), os::FormatDateTime(QStringLiteral("hh:nn:ss"), os::Now()));
  SetaVariavel(QStringLiteral("nomusu"),
               dm_.TamanhoNomeUsu > 0 ? DocumentoEsquerda(dm_.NomeUsuLogado, dm_.TamanhoNomeUsu) : dm_.NomeUsuLogado);
  SetaVariavel(QStringLiteral("dataneg"), DuplicatasDataTexto(t, "DTNEG", QStringLiteral("dd/mm/yyyy")));
  SetaVariavel(QStringLiteral("nufin"), DocumentoDireita(QString::number(NotaCampoInteiro(t, "NUFIN")), 9));
  SetaVariavel(QStringLiteral("numdesdob"), DocumentoDireita(NotaCampoTexto(t, "DESDOBRAMENTO"), 9));
  SetaVariavel(QStringLiteral("vencTitulo"), DuplicatasDataTexto(t, "DTVENC", QStringLiteral("dd/mm/yyyy")));
  const QString serie = NotaCampoTexto(t, "SERIENOTA");
  SetaVariavel(QStringLiteral("nunota"), DocumentoDireita(QString::number(NotaCampoInteiro(t, "NUNOTA")), 9));
  SetaVariavel(QStringLiteral("numnot"), DocumentoDireita(QString::number(NotaCampoInteiro(t, "NUMNOTA")), 6));
  SetaVariavel(QStringLiteral("sernot"), DocumentoEsquerda(serie, 2));
  SetaVariavel(QStringLiteral("sernot3"), DocumentoEsquerda(serie, 3));
  // The carteira and account of the first title's own account, never of
  // another boleto's.
  QString carteira, contaBanco;
  if (NotaCampoInteiro(t, "CODCTABCOINT") != 0) {
    AbreContaBancaria(static_cast<int>(NotaCampoInteiro(t, "CODBCO")),
                      static_cast<int>(NotaCampoInteiro(t, "CODCTABCOINT")));
    carteira = NotaCampoTexto(queTSICTA, "CARTEIRA");
    contaBanco = NotaCampoTexto(queTSICTA, "CODCTABCO");
  }
  SetaVariavel(QStringLiteral("cartei"), DocumentoDireita(carteira, 3));
  bool numero = false;
  const qint64 contaNumero = contaBanco.trimmed().toLongLong(&numero);
  SetaVariavel(QStringLiteral("numctam"),
               numero ? DocumentoDireita(FormataNumeroLargura(QStringLiteral("#######\"-\"#"),
                                                               static_cast<double>(contaNumero)),
                                          9)
                      : DocumentoEsquerda(contaBanco, 9));
  SetaVariavel(QStringLiteral("numdup"), DocumentoDireita(QString::number(NotaCampoInteiro(t, "NUMDUPL")), 6));
  SetaVariavel(QStringLiteral("lindig"), LinhaDigitavel);

  auto branco = [this](const QString& nome, int largura) { DeclaraVariavel(nome, QString(largura, QLatin1Char(' '))); };
  for (int i = 1; i <= 50; ++i) {
    const QString nn = DocumentoIndice(i);
    branco(QStringLiteral("ddatneg") + nn, 8);
    branco(QStringLiteral("dnumnot") + nn, 6);
    branco(QStringLiteral("dvlrnot") + nn, 14);
  }
  for (int i = 1; i <= 12; ++i) {
    const QString nn = DocumentoIndice(i);
    LimpaParcela(i);
    for (const char* nome : {"numnot", "sernot", "sernot3", "tottiptit"}) branco(QLatin1String(nome) + nn, 14);
    branco(QStringLiteral("tiptit") + nn, 15);
  }

  // Settled amounts per title type, in the order the types are met.
  QList<qint64> tipos;
  QList<num::Decimal> baixas;
  QStringList notas;  // sorted, no duplicates, compared as text
  auto anotaNota = [&notas](qint64 nuNota) {
    const QString texto = QString::number(nuNota);
    auto pos = std::lower_bound(notas.begin(), notas.end(), texto);
    if (pos == notas.end() || *pos != texto) notas.insert(pos, texto);
  };
  db::Query renegociados(nullptr, &dm_.dba);
  renegociados.SQL = QStringList{
      QStringLiteral("SELECT FIN.NUMNOTA, FIN.DTNEG, FIN.VLRDESDOB, FIN.DESDOBRAMENTO, FIN.NUNOTA"),
      QStringLiteral("FROM TGFFIN FIN"), QStringLiteral("WHERE FIN.RECDESP = 0"),
      QStringLiteral("AND (FIN.NURENEG = :NURENEG OR FIN.NURENEG = :NURENEGNEG)")};
  // The totals of the renegotiation are decimal sums of its titles.
  num::Decimal total, juro, desconto, multa, baixado;
  int indice = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    const QString nn = DocumentoIndice(++indice);
    const double vlrBaixa = NotaCampoNumero(t, "VLRBAIXA");
    if (vlrBaixa > 0) {
      const qint64 tipo = NotaCampoInteiro(t, "CODTIPTIT");
      int slot = static_cast<int>(tipos.indexOf(tipo));
      if (slot < 0) {
        slot = static_cast<int>(tipos.size());
        if (slot >= kDuplicatasTiposBaixa) {
          slot = kDuplicatasTiposBaixa - 1;
        } else {
          tipos << tipo;
          baixas << num::Decimal();
        }
      }
      baixas[slot] += num::Decimal::De(vlrBaixa);
    }
    CarregaParcela(indice, false);

    const qint64 nuReneg = NotaCampoInteiro(t, "NURENEG");
    if (nuReneg == 0) {
      anotaNota(NotaCampoInteiro(t, "NUNOTA"));
    } else {
      renegociados.Close();
      renegociados.ParamByName(QStringLiteral("NURENEG")).SetAsInteger(nuReneg);
      renegociados.ParamByName(QStringLiteral("NURENEGNEG")).SetAsInteger(-nuReneg);
      renegociados.Open();
      for (renegociados.First(); !renegociados.Eof(); renegociados.Next())
        anotaNota(NotaCampoInteiro(&renegociados, "NUNOTA"));
    }

    SetaVariavel(QStringLiteral("numnot") + nn, DocumentoDireita(QString::number(NotaCampoInteiro(t, "NUMNOTA")), 6));
    SetaVariavel(QStringLiteral("sernot") + nn, DocumentoEsquerda(NotaCampoTexto(t, "SERIENOTA"), 2));
    SetaVariavel(QStringLiteral("sernot3") + nn, DocumentoEsquerda(NotaCampoTexto(t, "SERIENOTA"), 3));

    const qint64 nuFin = NotaCampoInteiro(t, "NUFIN");
    total += num::Decimal::De(NotaCampoNumero(t, "VLRDESDOB")) + dmTGF().TotalOutrosImpostos(nuFin);
    juro += num::Decimal::De(NotaCampoNumero(t, "VLRJURO"));
    desconto += num::Decimal::De(NotaCampoNumero(t, "VLRDESC"));
    multa += num::Decimal::De(NotaCampoNumero(t, "VLRMULTA"));
    baixado += num::Decimal::De(vlrBaixa);
  }

  db::Query tipoTitulo(nullptr, &dm_.dba);
  tipoTitulo.SQL = QStringList{QStringLiteral("SELECT DESCRTIPTIT FROM TGFTIT WHERE CODTIPTIT = :CODTIPTIT")};
  for (int i = 0; i < kDuplicatasTiposBaixa; ++i) {
    const QString nn = DocumentoIndice(i + 1);
    const double valor = i < baixas.size() ? baixas[i].Valor() : 0.0;
    QString descricao(15, QLatin1Char(' '));
    if (valor != 0) {
      tipoTitulo.Close();
      tipoTitulo.ParamByName(QStringLiteral("CODTIPTIT")).SetAsInteger(tipos[i]);
      tipoTitulo.Open();
      descricao = DocumentoEsquerda(NotaCampoTexto(&tipoTitulo, "DESCRTIPTIT"), 15);
    }
    SetaVariavel(QStringLiteral("tiptit") + nn, descricao);
    SetaVariavel(QStringLiteral("tottiptit") + nn, FormataNumeroLargura(kDuplicatasValor, valor));
  }

  db::Query nota(nullptr, &dm_.dba);
  nota.SQL = QStringList{QStringLiteral("SELECT NUMNOTA, VLRNOTA, DTNEG FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  for (int i = 0; i < notas.size(); ++i) {
    const QString nn = DocumentoIndice(i + 1);
    nota.Close();
    nota.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(notas[i].toLongLong());
    nota.Open();
    if (nota.IsEmpty()) {
      SetaVariavel(QStringLiteral("dnumnot") + nn, QStringLiteral("******"));
      continue;
    }
    SetaVariavel(QStringLiteral("dnumnot") + nn,
                 DocumentoDireita(QString::number(NotaCampoInteiro(&nota, "NUMNOTA")), 6));
    SetaVariavel(QStringLiteral("dvlrnot") + nn, FormataNumeroLargura(kDuplicatasValor, NotaCampoNumero(&nota, "VLRNOTA")));
    SetaVariavel(QStringLiteral("ddatneg") + nn, DuplicatasDataTexto(&nota, "DTNEG", QStringLiteral("dd/mm/yy")));
  }

  SetaVariavel(QStringLiteral("totnot"), FormataNumeroLargura(kDuplicatasValor, total.Valor()));
  SetaVariavel(QStringLiteral("totdup"), FormataNumeroLargura(kDuplicatasValor, total.Valor()));
  SetaVariavel(QStringLiteral("totjuro"), FormataNumeroLargura(kDuplicatasValor, juro.Valor()));
  SetaVariavel(QStringLiteral("totmulta"), FormataNumeroLargura(kDuplicatasValor, multa.Valor()));
  SetaVariavel(QStringLiteral("totdesc"), FormataNumeroLargura(kDuplicatasValor, desconto.Valor()));
  SetaVariavel(QStringLiteral("totbaixa"), FormataNumeroLargura(kDuplicatasValor, baixado.Valor()));
  DuplicatasExtenso(*this, QString(), total.Valor());
  DuplicatasExtenso(*this, QStringLiteral("baixa"), baixado.Valor());

  // The title query stands on its last title.
  t->Last();
  CarregaVendedor(static_cast<int>(NotaCampoInteiro(t, "CODVEND")));
  CarregaEmpresa(static_cast<int>(NotaCampoInteiro(t, "CODEMP")));
  CarregaCartorioProtesto(CarregaParceiro(static_cast<int>(NotaCampoInteiro(t, "CODPARC")), QString()));
}

void TfrmFuncoesImpressao::CarregaCartorioProtesto(int codCid) {
  const int larguraEndereco = LarguraEndereco > 0 ? LarguraEndereco : 36;
  auto seta = [this](const char* nome, const QString& valor) { SetaVariavel(QLatin1String(nome), valor); };
  db::Query q(nullptr, &dm_.dba);
  q.setObjectName(QStringLiteral("TSICAR"));
  q.SQL = QStringList{QStringLiteral("SELECT PAR.CODPARC, PAR.NOMEPARC, PAR.CODEND, PAR.NUMEND, PAR.COMPLEMENTO,"),
                      QStringLiteral("PAR.TELEFONE, PAR.CEP, CID.NOMECID, UFS.DESCRICAO"),
                      QStringLiteral("FROM TGFPAR PAR"),
                      QStringLiteral("LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID"),
                      QStringLiteral("LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF"),
                      QStringLiteral("WHERE PAR.CODPARC IN (SELECT CAR.CODPARC"),
                      QStringLiteral("FROM TSICCI CCI"),
                      QStringLiteral(", TSICAR CAR"),
                      QStringLiteral("WHERE CCI.CODCID = :CODCID"),
                      QStringLiteral("AND CCI.CODCARTORIO = CAR.CODCARTORIO)"),
                      QStringLiteral("ORDER BY PAR.CODPARC")};
  q.ParamByName(QStringLiteral("CODCID")).SetAsInteger(codCid);
  q.Open();
  if (q.IsEmpty()) {
    // A city without protest office prints blanks.
    seta("nomeParc_prot", Espacos(40));
    seta("endParc_prot", Espacos(larguraEndereco));
    seta("cidParc_prot", Espacos(40));
    seta("codParc_prot", Espacos(9));
    seta("ufParc_prot", Espacos(23));
    seta("foneParc_prot", Espacos(15));
    seta("cepParc_prot", Espacos(30));
    return;
  }
  seta("nomeParc_prot", DocumentoEsquerda(NotaCampoTexto(&q, "NOMEPARC").toUpper(), 40));
  seta("endParc_prot", TextoEndereco(static_cast<int>(NotaCampoInteiro(&q, "CODEND")), NotaCampoTexto(&q, "NUMEND"),
                                     NotaCampoTexto(&q, "COMPLEMENTO")));
  seta("cidParc_prot", DocumentoEsquerda(NotaCampoTexto(&q, "NOMECID").toUpper(), 40));
  seta("codParc_prot", DocumentoDireita(QString::number(NotaCampoInteiro(&q, "CODPARC")), 9));
  seta("ufParc_prot", DocumentoEsquerda(NotaCampoTexto(&q, "DESCRICAO"), 23));
  seta("foneParc_prot", MascaraTexto(NotaCampoTexto(&q, "TELEFONE"), QStringLiteral("!!!!-!!!!!-!!!!")));
  seta("cepParc_prot", DocumentoEsquerda(MascaraTexto(NotaCampoTexto(&q, "CEP"), QStringLiteral("!!.!!!-!!!")), 30));
}
