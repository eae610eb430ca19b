// Agronomic prescriptions: one document per ART (the technical
// responsibility record an agronomist issues for the agrochemicals of a
// sale), printed with the company-1 model of the numbering key "IMPRECEIT".
// The document has its own one-page renderer: the template's lines are
// evaluated once, and the lines between "*** INICIO RECEITUARIO ***" and
// the first line starting "*** FIM" once per item of the ART.
//
// A prescription is a legal document: an item whose product or ART row lacks
// the agronomic data stops the whole print before anything is output, and
// an ART without items prints none of its section's lines.
#include <QCoreApplication>

#include "base/DmTSI.h"
#include "base/mascaras.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "print/frmFuncoesImpressao.h"
#include "print/notaCampos.h"

namespace {

const QString kReceituariosInicio = QStringLiteral("*** INICIO RECEITUARIO ***");
const QString kReceituariosFim = QStringLiteral("*** FIM");
const QString kReceituariosDesprezar = QStringLiteral("DESPREZARLINHABRANCO");
const QString kReceituariosMascaraQtd = QStringLiteral("###,##0.000");

db::Query* receituariosConsulta(TfrmFuncoesImpressao& f, TDmTSI& dm, const char* nome, const QStringList& sql) {
  auto* q = new db::Query(&f, &dm.dba);
  q->setObjectName(QString::fromLatin1(nome));
  q->SQL = sql;
  return q;
}

// The module's prescription queries, made on the first print; the two that
// templates may name join the evaluator's dataset list then.
void receituariosCriaConsultas(TfrmFuncoesImpressao& f) {
  if (f.queTGAARTS) return;
  TDmTSI& dm = f.Dm();
  f.queImpReceituarioAutomatico =
      receituariosConsulta(f, dm, "queImpReceituarioAutomatico",
                           {QStringLiteral("SELECT 1 FROM TGFNUM"), QStringLiteral("WHERE ARQUIVO = 'IMPRECEIT'"),
                            QStringLiteral("AND AUTOMATICO = 'S'")});
  f.queCountReceituario = receituariosConsulta(
      f, dm, "queCountReceituario",
      {QStringLiteral("SELECT COUNT(*) AS QTD"), QStringLiteral("FROM TGFITE ITE"), QStringLiteral(", TGFPRO PRO"),
       QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"), QStringLiteral("AND ITE.CODPROD = PRO.CODPROD"),
       QStringLiteral("AND PRO.RECEITUARIO = 'S'"), QStringLiteral("AND ITE.SEQUENCIA > 0")});
  f.queTGAARTS = receituariosConsulta(f, dm, "queTGAARTS",
                                      {QStringLiteral("SELECT DISTINCT NUART, SEQART"), QStringLiteral("FROM TGAARTS"),
                                       QStringLiteral("WHERE NUNOTA = :NUNOTA"),
                                       QStringLiteral("ORDER BY NUART, SEQART")});
  f.queAgronomo = receituariosConsulta(f, dm, "queAgronomo",
                                       {QStringLiteral("SELECT AGRONOMO FROM TGAART"),
                                        QStringLiteral("WHERE NUART = :NUART")});
  // Items of one ART, the first item first; the sequence breaks ties the
  // same way on every engine.
  f.queITEReceituario = receituariosConsulta(
      f, dm, "queITEReceituario",
      {QStringLiteral("SELECT ITE.*, ARTS.PRIMEIRO"), QStringLiteral("FROM TGAARTS ARTS"),
       QStringLiteral(", TGFITE ITE"), QStringLiteral("WHERE ARTS.NUART = :NUART"),
       QStringLiteral("AND ARTS.SEQART = :SEQART"), QStringLiteral("AND ITE.NUNOTA = ARTS.NUNOTA"),
       QStringLiteral("AND ITE.SEQUENCIA = ARTS.SEQUENCIA"),
       QStringLiteral("ORDER BY COALESCE(ARTS.PRIMEIRO, ' ') DESC, ITE.SEQUENCIA")});
  // One row per prescription item; every join is inner, so a missing
  // description, diagnosis, unit or culture gives no row. The ART's
  // sequence is bound too: an item in two sequences of one ART prints the
  // data of the sequence being printed.
  f.quelTGAARTS = receituariosConsulta(
      f, dm, "quelTGAARTS",
      {QStringLiteral("SELECT PRO.CODPROD AS PRODUTO, PRO.DESCRPROD AS DESCRICAOPROD"),
       QStringLiteral(", PRO.CULTURA AS CULTURAPROD, PRO.CIENTIFICO AS CIENTIFICOPROD"),
       QStringLiteral(", PRO.CLASSEAGT AS CLGROTOXICO, AGT.DESCRDIG AS DESCCLGROTOXICO, AGT.CIENTIFICO AS CFCLGROTOXICO"),
       QStringLiteral(", PRO.GRUPOQUIMICO AS GRQUIMICO, GQU.DESCRDIG AS DESCGRQUIMICO, GQU.CIENTIFICO AS CFGRQUIMICO"),
       QStringLiteral(", PRO.CLASSETOX AS CLTOXICA, TOX.DESCRDIG AS DESCCLTOXICA, TOX.CIENTIFICO AS CFTOXICA"),
       QStringLiteral(", PRO.PRINCATIVO AS PATIVO, PAT.DESCRDIG AS DESCPATIVO, PAT.CIENTIFICO AS CFPATIVO"),
       QStringLiteral(", PRO.FORMULACAO AS FORMULACAOPROD, PRO.CONCENTRACAO AS CONCENTRACAOPROD"),
       QStringLiteral(", PRO.MODOAPLIC AS MODOAPLICPROD, PRO.EPOCAAPLIC AS EPOCAAPLICPROD"),
       QStringLiteral(", PRO.MANEJOINT AS MANEJOINTPROD, PRO.RENDIMENTOHA AS RENDIMENTOPRPROD"),
       QStringLiteral(", PRO.APLICACAO, PRO.INTERVALO, PRO.CARENCIA"),
       QStringLiteral(", ARTS.NUDIG, DIA.DESCRDIG AS DESCNUDIG, DIA.CIENTIFICO AS CFNUDIG"),
       QStringLiteral(", ARTS.AREATRATADA AS ATRATADA, ARTS.DOSAGEM, ARTS.VOLDOSAGEM"),
       QStringLiteral(", VDO.DESCRVOL AS DESCVOLDOSAGEM, ARTS.DOSAGEMPOR"),
       QStringLiteral(", ARTS.CODCULTURA, CUL.DESCRPROD AS DESCCULTURA, CUL.CULTURA AS NOMECULTURA"),
       QStringLiteral(", CUL.CIENTIFICO AS CFCULTURA"),
       QStringLiteral(", ARTS.QTDADQUIRIR, ARTS.VOLQTDADQUIRIR, VAD.DESCRVOL AS DESCVOLQTDADQUIRIR"),
       QStringLiteral("FROM TGAARTS ARTS"),
       QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = :CODPROD"),
       QStringLiteral("INNER JOIN TGADIG AGT ON AGT.TIPO = 'A' AND CAST(AGT.NUDIG AS VARCHAR(60)) = TRIM(PRO.CLASSEAGT)"),
       QStringLiteral("INNER JOIN TGADIG GQU ON GQU.TIPO = 'Q' AND CAST(GQU.NUDIG AS VARCHAR(60)) = TRIM(PRO.GRUPOQUIMICO)"),
       QStringLiteral("INNER JOIN TGADIG TOX ON TOX.TIPO = 'T' AND CAST(TOX.NUDIG AS VARCHAR(60)) = TRIM(PRO.CLASSETOX)"),
       QStringLiteral("INNER JOIN TGADIG PAT ON PAT.TIPO = 'P' AND CAST(PAT.NUDIG AS VARCHAR(60)) = TRIM(PRO.PRINCATIVO)"),
       QStringLiteral("INNER JOIN TGADIG DIA ON DIA.TIPO = 'D' AND DIA.NUDIG = ARTS.NUDIG"),
       QStringLiteral("INNER JOIN TGFVOL VDO ON VDO.CODVOL = ARTS.VOLDOSAGEM"),
       QStringLiteral("INNER JOIN TGFPRO CUL ON CUL.CODPROD = ARTS.CODCULTURA"),
       QStringLiteral("INNER JOIN TGFVOL VAD ON VAD.CODVOL = ARTS.VOLQTDADQUIRIR"),
       QStringLiteral("WHERE ARTS.NUART = :NUART"), QStringLiteral("AND ARTS.SEQART = :SEQART"),
       QStringLiteral("AND ARTS.NUNOTA = :NUNOTA"), QStringLiteral("AND ARTS.SEQUENCIA = :SEQUENCIA")});
  f.PreencheDataSetsAvaliador();
}

void receituariosAbreItens(TfrmFuncoesImpressao& f, qint64 nuArt, qint64 seqArt) {
  db::Query& q = *f.queITEReceituario;
  q.Close();
  q.ParamByName(QStringLiteral("NUART")).SetAsInteger(nuArt);
  q.ParamByName(QStringLiteral("SEQART")).SetAsInteger(seqArt);
  q.Open();
}

// Opens the agronomic data of the current item of queITEReceituario; false
// when the item has none.
bool receituariosAbreDados(TfrmFuncoesImpressao& f, qint64 nuArt, qint64 seqArt) {
  db::Query& itens = *f.queITEReceituario;
  db::Query& q = *f.quelTGAARTS;
  q.Close();
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(NotaCampoInteiro(&itens, "CODPROD"));
  q.ParamByName(QStringLiteral("NUART")).SetAsInteger(nuArt);
  q.ParamByName(QStringLiteral("SEQART")).SetAsInteger(seqArt);
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NotaCampoInteiro(&itens, "NUNOTA"));
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(NotaCampoInteiro(&itens, "SEQUENCIA"));
  q.Open();
  return !q.IsEmpty();
}

[[noreturn]] void receituariosSemDados(TfrmFuncoesImpressao& f, qint64 nuArt) {
  throw Exception(QStringLiteral("Receituário da ART %1 sem os dados agronômicos do produto %2.")
                      .arg(nuArt)
                      .arg(NotaCampoInteiro(f.queITEReceituario, "CODPROD")));
}

// Every item of every ART of the open queTGAARTS has its agronomic data;
// checked before the first document so that a print never stops halfway.
void receituariosVerificaDados(TfrmFuncoesImpressao& f) {
  db::Query& arts = *f.queTGAARTS;
  for (arts.First(); !arts.Eof(); arts.Next()) {
    const qint64 nuArt = NotaCampoInteiro(&arts, "NUART"), seqArt = NotaCampoInteiro(&arts, "SEQART");
    receituariosAbreItens(f, nuArt, seqArt);
    for (db::Query& itens = *f.queITEReceituario; !itens.Eof(); itens.Next())
      if (!receituariosAbreDados(f, nuArt, seqArt)) receituariosSemDados(f, nuArt);
  }
  arts.First();
}

// The lines of a page from the last to the first: one holding only the
// blank-line marker goes, from any other the marker is removed.
void receituariosLimpaDesprezar(QStringList& pagina) {
  for (qsizetype k = pagina.size() - 1; k >= 0; --k) {
    if (!pagina[k].contains(kReceituariosDesprezar)) continue;
    if (pagina[k].trimmed() == kReceituariosDesprezar)
      pagina.removeAt(k);
    else
      pagina[k].remove(kReceituariosDesprezar);
  }
}

}  // namespace

void TfrmFuncoesImpressao::CarregaReceituarioNota(qint64 nuNota) {
  receituariosCriaConsultas(*this);
  queTGAARTS->Close();
  queTGAARTS->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGAARTS->Open();
  if (queTGAARTS->IsEmpty())
    throw Exception(QStringLiteral("Nenhum receituário foi encontrado para a nota ") + QString::number(nuNota));
  receituariosVerificaDados(*this);
  // The printer codes of the general printer type, the note and its
  // partner.
  TipoImpressora = -1;
  AbreNota(nuNota);
  CarregaCab();
  CarregaParceiro(static_cast<int>(NotaCampoInteiro(TGFCAB, "CODPARC")), QString());
}

void TfrmFuncoesImpressao::ImprimirReceituarios(qint64 nuNota, bool somenteAutomatico) {
  receituariosCriaConsultas(*this);
  if (somenteAutomatico) {
    queImpReceituarioAutomatico->Close();
    queImpReceituarioAutomatico->Open();
    const bool automatico = !queImpReceituarioAutomatico->IsEmpty();
    queImpReceituarioAutomatico->Close();
    if (!automatico) return;
  }
  queCountReceituario->Close();
  queCountReceituario->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queCountReceituario->Open();
  const qint64 itensReceituario = NotaCampoInteiro(queCountReceituario, "QTD");
  queCountReceituario->Close();
  if (itensReceituario == 0) return;

  Rastro().clear();
  QStringList linhas;
  const QString modeloNotaAntes = ModeloNotaMaiusculo;
  auto encerra = [&] {
    linhas.clear();
    LinhasPagina.clear();
    ModeloNotaMaiusculo = modeloNotaAntes;
    for (db::Query* q : {queTGAARTS, queAgronomo, queITEReceituario, quelTGAARTS}) q->Close();
    NuArtReceituario = SeqArtReceituario = 0;
    DocumentoReceituario = 0;
  };
  try {
    CarregaReceituarioNota(nuNota);

    // The model of company 1; a missing model stops in the loader.
    QString caminho, destino;
    queNotaAdic->Close();
    queNotaAdic->ParamByName(QStringLiteral("ARQUIVO")).SetAsString(QStringLiteral("IMPRECEIT"));
    queNotaAdic->Open();
    if (!queNotaAdic->IsEmpty()) {
      destino = NotaCampoTexto(queNotaAdic, "IMPNOTA").trimmed();
      queTGFMON->Close();
      queTGFMON->ParamByName(QStringLiteral("CODMODNF")).SetAsInteger(NotaCampoInteiro(queNotaAdic, "MODNOTAFIS"));
      queTGFMON->Open();
      caminho = NotaCampoTexto(queTGFMON, "CAMINHO").trimmed();
      queTGFMON->Close();
    }
    queNotaAdic->Close();
    CarregarModelo(caminho, linhas, -1, 0);
    EmailEndereco.clear();
    Destino = destino;
    ModeloNotaMaiusculo = linhas.join(QLatin1Char('\n')).toUpper();

    qint64 agronomoAnterior = 0;
    db::Query& arts = *queTGAARTS;
    for (arts.First(); !arts.Eof(); arts.Next()) {
      NuArtReceituario = NotaCampoInteiro(&arts, "NUART");
      SeqArtReceituario = NotaCampoInteiro(&arts, "SEQART");
      queAgronomo->Close();
      queAgronomo->ParamByName(QStringLiteral("NUART")).SetAsInteger(NuArtReceituario);
      queAgronomo->Open();
      const qint64 agronomo = NotaCampoInteiro(queAgronomo, "AGRONOMO");
      queAgronomo->Close();
      if (agronomo != agronomoAnterior) {
        if (agronomo == 0)
          LimpaParceiro(QStringLiteral("_g"));
        else
          CarregaParceiro(static_cast<int>(agronomo), QStringLiteral("_g"));
        agronomoAnterior = agronomo;
      }
      receituariosAbreItens(*this, NuArtReceituario, SeqArtReceituario);
      ++DocumentoReceituario;
      ImprimeReceituario(linhas);
    }
  } catch (...) {
    encerra();
    throw;
  }
  encerra();
}

void TfrmFuncoesImpressao::ImprimeReceituario(QStringList& linhas) {
  Rastro().append(QStringLiteral("ModeloToImpressao"));
  // The terminal translation asked by the first line stays on; the line
  // goes for the following documents of this print too.
  if (!linhas.isEmpty() && linhas.first().toUpper().contains(QLatin1String("<FONTE=TERMINAL>"))) {
    FonteTerminal = true;
    linhas.removeFirst();
  }
  PaginaAtual = 1;
  Paginas = 1;
  LinhasPagina.clear();
  LimpaVariaveisItem();

  db::Query& itens = *queITEReceituario;
  itens.First();
  const bool temItens = !itens.Eof();
  if (temItens) {
    TGFCAB->Close();
    TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NotaCampoInteiro(&itens, "NUNOTA"));
    TGFCAB->Open();
  }
  CarregaCab();
  const TDateTime agora = os::Now();
  SetaVariavel(QStringLiteral("datasis"), os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), agora));
  SetaVariavel(QStringLiteral("horasis"), os::FormatDateTime(QStringLiteral("hh:nn:ss"), agora));
  SetaVariavel(QStringLiteral("recnuart"), QString::number(NuArtReceituario));
  SetaVariavel(QStringLiteral("recseqart"), QString::number(SeqArtReceituario));
  SetaVariavel(QStringLiteral("recnunota"),
               QString::number(temItens ? NotaCampoInteiro(&itens, "NUNOTA") : NotaCampoInteiro(TGFCAB, "NUNOTA")));
  SetaVariavel(QStringLiteral("recseque"), temItens ? QString::number(NotaCampoInteiro(&itens, "SEQUENCIA")) : QString());

  for (int i = 0; i < linhas.size(); ++i) {
    if (linhas[i] != kReceituariosInicio) {
      LinhasPagina.append(AvaliaLinha(linhas[i]));
      continue;
    }
    // The section runs to the first line starting "*** FIM" (or the end).
    int fim = i + 1;
    while (fim < linhas.size() && !linhas[fim].startsWith(kReceituariosFim)) ++fim;
    for (itens.First(); !itens.Eof(); itens.Next()) {
      LimpaVariaveisItem();
      SetaVariavel(QStringLiteral("recseque"), QString::number(NotaCampoInteiro(&itens, "SEQUENCIA")));
      // The item filler runs the item scroll handler first.
      CarregaItem(itens, false);
      if (!receituariosAbreDados(*this, NuArtReceituario, SeqArtReceituario)) receituariosSemDados(*this, NuArtReceituario);
      CarregaItemReceituario();
      for (int k = i + 1; k < fim; ++k) {
        const QString avaliada = AvaliaLinha(linhas[k]);
        if (DesprezaLinhaBranco && avaliada.trimmed().isEmpty()) continue;
        LinhasPagina.append(avaliada);
      }
    }
    i = fim;  // the walk goes on after the closing line
  }

  QCoreApplication::processEvents();
  receituariosLimpaDesprezar(LinhasPagina);
  Rastro().append(QStringLiteral("Imprime: ") + Destino);
  // The documents of one print follow one another on the destination.
  PaginaAtual = DocumentoReceituario > 0 ? DocumentoReceituario : 1;
  try {
    Imprime(Destino, false);
  } catch (...) {
    PaginaAtual = 1;
    throw;
  }
  PaginaAtual = 1;
  Rastro().append(QStringLiteral("Fim"));
  QCoreApplication::processEvents();
}

void TfrmFuncoesImpressao::CarregaItemReceituario() {
  db::Query* q = quelTGAARTS;
  auto texto = [&](const char* variavel, const char* coluna) {
    SetaVariavel(QLatin1String(variavel), NotaCampoTexto(q, coluna));
  };
  auto quantidade = [&](const char* variavel, const char* coluna) {
    SetaVariavel(QLatin1String(variavel), FormataNumeroLargura(kReceituariosMascaraQtd, NotaCampoNumero(q, coluna)));
  };
  static const char* const textos[][2] = {
      {"recprod", "PRODUTO"},          {"recdprod", "DESCRICAOPROD"},     {"reccprod", "CULTURAPROD"},
      {"recfprod", "CIENTIFICOPROD"},  {"recagrot", "CLGROTOXICO"},       {"recdagrot", "DESCCLGROTOXICO"},
      {"recfagrot", "CFCLGROTOXICO"},  {"recqprod", "GRQUIMICO"},         {"recdqprod", "DESCGRQUIMICO"},
      {"recfqprod", "CFGRQUIMICO"},    {"rectox", "CLTOXICA"},            {"recdtox", "DESCCLTOXICA"},
      {"recftox", "CFTOXICA"},         {"recpatv", "PATIVO"},             {"recdpatv", "DESCPATIVO"},
      {"recfpatv", "CFPATIVO"},        {"recform", "FORMULACAOPROD"},     {"recconc", "CONCENTRACAOPROD"},
      {"recmapl", "MODOAPLICPROD"},    {"receapl", "EPOCAAPLICPROD"},     {"recmint", "MANEJOINTPROD"},
      {"recrend", "RENDIMENTOPRPROD"}, {"recdiag", "NUDIG"},              {"recddiag", "DESCNUDIG"},
      {"recfdiag", "CFNUDIG"},         {"recvdos", "VOLDOSAGEM"},         {"recdvdos", "DESCVOLDOSAGEM"},
      {"recaplic", "APLICACAO"},       {"recitv", "INTERVALO"},           {"reccar", "CARENCIA"},
      {"recclt", "CODCULTURA"},        {"recdclt", "DESCCULTURA"},        {"recnclt", "NOMECULTURA"},
      {"recfclt", "CFCULTURA"},        {"recvadq", "VOLQTDADQUIRIR"},     {"recdvadq", "DESCVOLQTDADQUIRIR"}};
  for (const auto& t : textos) texto(t[0], t[1]);
  quantidade("rectrt", "ATRATADA");
  quantidade("recdos", "DOSAGEM");
  quantidade("recdosp", "DOSAGEMPOR");
  quantidade("recadq", "QTDADQUIRIR");
  SetaVariavel(QStringLiteral("recvtrt"), QStringLiteral("Ha"));
  SetaVariavel(QStringLiteral("recdvtrt"), QStringLiteral("Hectare"));
}

void ImprimirReceituario(qint64 nuNota, bool somenteAutomatico) {
  IniciaFuncoesImpressao();
  FuncoesImpressao().ImprimirReceituarios(nuNota, somenteAutomatico);
}
