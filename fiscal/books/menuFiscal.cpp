/*
 * Builds fixed texts for the fiscal menu from data handed in or read through SQL. Two listing
 * builders turn application data into lists of printable lines, and the identification one wraps
 * its lines at the end. The card-change file is made in stages: the company, printer and sale
 * readers fill plain structs, LinhasTrocoCartao lays them out as fixed-width records, and
 * GravaTrocoCartao joins these stages and writes the result. No state is kept between calls, and
 * errors the user must see are raised as Exception with Portuguese texts.
 */
#include "fiscal/books/menuFiscal.h"

#include <QDir>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/linhaFixa.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

namespace menufiscal {

namespace menuFiscal {

// Keeps the digits in their order and drops the rest, so "12.345-6" gives "123456" and a text
// without digits gives an empty string. Both the document mask and the zero-filled file fields
// start from this result.
QString Digitos(const QString& s) {
  QString d;
  for (const QChar c : s)
    if (c.isDigit()) d += c;
  return d;
}

// Digits into a mask of "9"s; the other characters of the mask are kept.
QString Mascara(const QString& digitos, const QString& mascara) {
  // A separator is copied only while digits are left, so a short number never ends in loose
  // punctuation: "123" stays "123" and "1234" becomes "123.4" under the CPF mask. Digits beyond
  // the last "9" are dropped.
  QString r;
  int i = 0;
  for (const QChar c : mascara) {
    if (c == QLatin1Char('9')) {
      if (i < digitos.size()) r += digitos[i++];
    } else if (i < digitos.size()) {
      r += c;
    }
  }
  return r;
}

const QString kSeparador(48, QLatin1Char('-'));

}  // namespace menuFiscal

QString FormataDocumento(const QString& tipPessoa, const QString& cgcCpf) {
  // The comparison is exact: an empty person type, or any value but "F", takes the CNPJ mask.
  // Punctuation already stored in the number does no harm, because it is stripped before the mask
  // is applied.
  const QString d = menuFiscal::Digitos(cgcCpf);
  return tipPessoa == QLatin1String("F") ? menuFiscal::Mascara(d, QStringLiteral("999.999.999-99"))
                                         : menuFiscal::Mascara(d, QStringLiteral("99.999.999/9999-99"));
}

// The cut is by position and not by digit, so the text must come without punctuation: "1133334444"
// gives "(11)3333-4444". Asking for characters past the end yields empty pieces, and an empty
// phone prints as "()-".
QString FormataTelefone(const QString& telefone) {
  return QStringLiteral("(") + telefone.mid(0, 2).trimmed() + QStringLiteral(")") + telefone.mid(2, 4) +
         QStringLiteral("-") + telefone.mid(6, 4);
}

QStringList QuebraLinhas(const QStringList& linhas, int largura) {
  QStringList r;
  for (QString l : linhas) {
    // The width test keeps the loop finite: with a width of 0, `mid(0)` would return the same text
    // for ever. A width of zero or less therefore means no wrapping. At width 48 a line of 100
    // characters becomes pieces of 48, 48 and 4, and one of exactly 48 stays whole.
    while (largura > 0 && l.size() > largura) {
      r << l.left(largura);
      l = l.mid(largura);
    }
    r << l;
  }
  return r;
}

QStringList ListagemIdentificacao(const Aplicativo& a, const QString& md5Executavel,
                                  const std::optional<QString>& md5Paf, int largura) {
  const QString oito(8, QLatin1Char(' '));
  QStringList arquivos;
  // Each text line "name=digest" becomes two printed lines, the name and the indented digest:
  // "A.EXE=ab12" gives "A.EXE" and then eight blanks with "ab12". The cut is at the first "=",
  // trimming also removes a carriage return left by the split, and a line without "=" is followed
  // by a blank line of eight spaces.
  for (const QString& linha : a.md5Demais.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QString l = linha.trimmed();
    if (l.isEmpty()) continue;
    const int igual = l.indexOf(QLatin1Char('='));
    arquivos << (igual < 0 ? l : l.left(igual)) << oito + (igual < 0 ? QString() : l.mid(igual + 1));
  }
  QString endereco = QStringLiteral("Endereço..: ") + a.tipoEnd + QLatin1Char(' ') + a.nomeEnd;
  // A number of zero, the default of the field, means that the address has none, and the comma is
  // then left out too.
  if (a.numEnd > 0) endereco += QStringLiteral(", ") + QString::number(a.numEnd);
  endereco += a.complemento;
  const QString md5 = md5Executavel.toUpper();
  // The order of this list is the order of printing. It ends with the main executable and its
  // digest as the first pair of the file table, so the pairs in `arquivos` must be appended
  // straight after it.
  QStringList l{QStringLiteral(" "),
                QStringLiteral("         IDENTIFICAÇÃO DO PAF-ECF"),
                QStringLiteral(" "),
                QStringLiteral("Número do Laudo: ") + a.laudo,
                QStringLiteral("CNPJ......: ") + FormataDocumento(a.tipPessoa, a.cgcCpf),
                QStringLiteral("Raz.Social: ") + a.razaoSocial,
                endereco,
                QStringLiteral("Bairro....: ") + a.nomeBai,
                QStringLiteral("Cidade....: ") + a.nomeCid + QLatin1Char('-') + a.uf,
                QStringLiteral("Telefone..: ") + FormataTelefone(a.telefone),
                QStringLiteral("Contato...: ") + a.contato,
                QStringLiteral(" "),
                QStringLiteral("Nome do Aplicativo.: ") + a.nome,
                QStringLiteral("Versão.............: ") + a.versao,
                QStringLiteral("Pricipal Executável: ") + a.principalExec,
                QStringLiteral("MD5: ") + md5,
                QStringLiteral(" "),
                QStringLiteral("Arquivo       Código de Autenticação "),
                a.principalExec,
                oito + md5};
  l << arquivos;
  l << QStringLiteral(" ") << QStringLiteral("             Arquivo Texto") << QStringLiteral("MD5_PAF.TXT");
  // A missing file is named as missing, never given the digest of nothing.
  l << (md5Paf ? oito + md5Paf->toUpper() : QStringLiteral("MD5_PAF.TXT não encontrado"));
  l << QStringLiteral(" ") << QStringLiteral("Versão da ER PAF-ECF: 01.13") << QStringLiteral(" ");
  // Wrapping comes last so that it reaches the appended file names and digests too. An indented
  // MD5 takes 8 + 32 = 40 characters, so a narrower printer gets it on two lines.
  return QuebraLinhas(l, largura);
}

QStringList ListagemParametros(const QString& principalExec, const QString& versao, const QString& linguagem,
                               const QString& banco) {
  // Apart from the four values passed in, the whole listing is fixed text, including the SIM and
  // NAO answers. It is not wrapped here, so a long executable name makes a line longer than the 48
  // dashes of the separator. Qt decodes the plain literals as UTF-8, which the accented ones
  // depend on.
  const QString d = menuFiscal::kSeparador, b = QStringLiteral(" ");
  QStringList l{d,
                "              PARÂMETROS DE CONFIGURAÇÃO",
                d,
                "  TODAS AS PARAMETRIZACOES RELACIONADAS NESTE",
                "   RELATORIO SAO DE CONFIGURACAO INACESSIVEL",
                "              AO USUARIO DO PAF-ECF",
                b,
                "     A ATIVACAO OU NAO DESTES PARAMETROS E",
                "DETERMINADA PELA UNIDADE FEDERADA E SOMENTE PODE",
                "    SER FEITA PELA INTERVENCAO DA EMPRESA",
                "          DESENVOLVEDORA DO PAF ECF",
                b,
                "        IDENTIFICACAO E CARACTERISTICAS",
                "         DO PROGRAMA APLICATIVO FISCAL",
                d,
                "Pricipal Executável............: " + principalExec,
                "Versão.........................: " + versao,
                "Linguagem de Programação.......: " + linguagem,
                "Gerenciado de Banco de Dados...: " + banco,
                d,
                "               FUNCIONALIDADES",
                d,
                "Tipo de Funcionamento..........: Ambos",
                "Tipo de Desenvolvimento........: Comercializavel",
                "Integracao do PAF-ECF..........: Retaguarda",
                d,
                "     PARAMETROS PARA NAO CONCOMITANCIA",
                d,
                "Pre-Venda - {Parametrizavel}...............: SIM",
                "DAV Por ECF - {Parametrizavel}.............: SIM",
                "DAV Imp.Nao Fiscal - {Parametrizavel}......: NAO",
                "DAV-OS - {Parametrizavel}..................: NAO",
                d,
                "               APLICACOES ESPECIAIS",
                d};
  // Appends to `l` by reference, with a blank line between two groups and none after the last,
  // because a separator or the end of the listing follows there. The eight groups of the first
  // call thus get seven blank lines.
  auto grupos = [&](const QList<QStringList>& g) {
    for (int i = 0; i < g.size(); ++i) {
      l << g[i];
      if (i + 1 < g.size()) l << b;
    }
  };
  grupos({{"REQUISITO XXVII - Item 4", "BAIXA DE ESTOQUE ATRAVES DA TABELA DE",
           "INDICE TECNICO DE PRODUCAO.................: NAO"},
          {"REQUISITO XXXII A XXXVI", "POSTO REVENDEDOR DE COMBUSTIVEIS...........: NAO"},
          {"REQUISITO XXXVII A XXXIX", "BAR, RESTAURANTE E SIMILAR E CONTROLE",
           "DE CONTA DE CLIENTES.......................: NAO"},
          {"REQUISITO XL", "FARMACIA DE MANIPULACAO....................: NAO"},
          {"REQUISITO XLI", "DAV-OS (OFICINA DE CONSERTO)", "(PARAMETRIZAVEL)...........................: NAO"},
          {"REQUISITO XLI-A", "SUBSTITUICAO DO TERMO DAV-OS POR",
           "\"CONTA DE CLIENTE\".........................: NAO"},
          {"REQUISITO XLII", "TRANSPORTE DE PASSAGEIROS..................: NAO"},
          {"REQUISITO XLIV", "POSTO DE PEDAGIO...........................: NAO"}});
  l << d << "         A CRITERIO DA UNIDADE FEDERADA" << d;
  grupos({{"REQUISITO IV Item 2", "REALIZAR REGISTRO DE PRE VENDA.............: SIM"},
          {"REQUISITO IV Item 3", "EMITIR DAV IMPRESSO EM EQUIPAMENTO",
           "NAO FISCAL ................................: SIM"},
          {"REQUISITO IV Item 4", "EMITIR DAV IMPRESSO NO ECF", "COMO RELATORIO GERENCIAL...................: NAO "},
          {"REQUISITO VIII-A Item 2", "MINAS LEGAL................................: SIM"},
          {"REQUISITO VIII-A Item 3", "CUPOM MANIA................................: SIM"},
          {"REQUISITO XVIII Item 1 Alinea a", "CONSULTA DE PRECOS - TOTALIZACAO DOS",
           "VALORES DA LISTA DE ITENS..................: NAO"},
          {"REQUISITO XVIII Item 1 Alinea b", "CONSULTA DE PRECOS - TRANSFORMACAO DAS",
           "INFORMACOES DIGITADAS EM REGISTROS DE", "PRE VENDA..................................: NAO"},
          {"REQUISITO XVIII Item 1 Alinea c", "CONSULTA DE PRECOS - TRANSFORMACAO DAS",
           "INFORMACOES DIGITADAS EM REGISTROS DE DAV..: NAO"},
          {"REQUISITO XXII Item 7 Alinea b", "NAO COINCIDENCIA DO GT - RECOMPOSICAO DO GT NO",
           "ARQUIVO AUXILIAR CRIPTOGRAFADO NO CASO DE", "INCREMENTO NO CRO..........................: NAO"},
          {"REQUISITO XXXVI - A Item 1", "POSTO DE COMBUSTIVEL - IMPEDE REGISTRO DE",
           "VENDA OU EMISSAO DE CUPOM FISCAL QUANDO", "DETECTAR ESTOQUE ZERO OU NEGATIVO..........: NAO"},
          {"REQUISITO XXXIX - Item 1", "BAR, RESTAURANTE E SIMILAR - IMPRESSORA", "NAO FISCAL INSTALADA NOS AMBIENTES",
           "DE PRODUCAO................................: NAO"}});
  return l;
}

// One H1, one H2 for each sale in the order received, and one H9 that repeats the company's
// numbers and counts the H2 lines alone: three sales give five lines and a count of 3. An empty
// list would still give H1 and H9; it is GravaTrocoCartao that refuses it.
QStringList LinhasTrocoCartao(const EmpresaTroco& e, const ImpressoraTroco& m, const QList<VendaTroco>& vendas) {
  using menuFiscal::Digitos;
  // Zero-fills on the left and then cuts. `rightJustified` leaves a longer text as it is, so
  // CampoTexto is needed to hold the width. The CPF "123.456.789-09" gives "00012345678909" at
  // width 14, and an empty number gives fourteen zeros.
  auto numero = [](const QString& s, int largura) { return TLinhaFixa::CampoTexto(Digitos(s).rightJustified(largura, QLatin1Char('0')), largura); };
  auto empresa = [&](TLinhaFixa& l) {
    l.Texto(numero(e.cgc, 14), 14).Texto(numero(e.inscEstad, 14), 14).Texto(numero(e.inscMun, 14), 14);
  };
  QStringList r;
  TLinhaFixa h1(QStringLiteral("H1"));
  empresa(h1);
  // Position is the only thing that identifies a field in these records, so a changed width or
  // order shifts everything after it. The widths here add up to 160 characters after the record
  // type: 42 for the company's numbers and 118 for this line.
  h1.Texto(e.razaoSocial, 50).Texto(m.nroSerie, 20).Brancos(1).Texto(m.tipoEcf, 7).Texto(m.marca, 20).Texto(m.modelo, 20);
  r << h1.Linha();
  for (const VendaTroco& v : vendas) {
    TLinhaFixa h2(QStringLiteral("H2"));
    // The change in whole cents of the decimal value (12,50 gives 1250).
    h2.Texto(numero(v.cgcCpfOperadora, 14), 14)
        .Numero(v.numNota, 6)
        .Numero(v.numCF, 6)
        .Valor(v.troco, 13)
        .Data(v.dtNeg)
        .Texto(numero(v.cgcCpfParceiro, 14), 14)
        .Texto(numero(v.nroDocTef, 7), 7);
    r << h2.Linha();
  }
  TLinhaFixa h9(QStringLiteral("H9"));
  empresa(h9);
  h9.Numero(vendas.size(), 6);
  r << h9.Linha();
  return r;
}

int EmpresaModeloCupom(TDmTSI& dm) {
  // Zero is read as "no model set", so a user without the setting is stopped here before any query
  // is made.
  const qint64 modelo = dm.ParamInteiroUsuario(QStringLiteral("MODELOCUPOM"));
  if (modelo == 0) throw Exception(QStringLiteral("Não encontrado modelo de cupom para usuário logado."));
  // The coupon model is itself a row of TGFCAB, found by its NUNOTA, and the company is taken from
  // that row. A missing row, a null company and company 0 all end in the same message below.
  const QVariant codEmp = dm.dba.SelectValue(QStringLiteral("SELECT CODEMP FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                             {{QStringLiteral("NUNOTA"), conv::Int(modelo)}});
  if (!codEmp.isValid() || codEmp.isNull() || codEmp.toInt() == 0)
    throw Exception(QStringLiteral("O modelo de cupom informado para o usuário logado, não existe\r\n"
                                   "ou seus dados estão incompleto."));
  return codEmp.toInt();
}

EmpresaTroco LeEmpresaTroco(db::Connection& c, int codemp) {
  // The join also requires a TGFEMP row, so a company present in TSIEMP alone is reported as not
  // found.
  const QList<QVariantMap> l = conv::Linhas(
      c, "SELECT EMP.RAZAOSOCIAL, EMP.CGC, EMP.INSCESTAD, EMP.INSCMUN FROM TSIEMP EMP JOIN TGFEMP GEMP ON "
         "GEMP.CODEMP = EMP.CODEMP WHERE EMP.CODEMP = :E",
      {{QStringLiteral("E"), conv::Int(codemp)}});
  if (l.isEmpty()) throw Exception(QStringLiteral("Empresa do cadastro de Modelo não encotrada."));
  // The values are matched to the struct by position, in its declared order and not in that of the
  // SELECT. All four are texts, so the compiler would not notice two of them swapped.
  return {conv::Texto(l[0], "CGC"), conv::Texto(l[0], "INSCESTAD"), conv::Texto(l[0], "INSCMUN"),
          conv::Texto(l[0], "RAZAOSOCIAL")};
}

ImpressoraTroco LeImpressoraTroco(db::Connection& c, int codemp) {
  // The ordering makes the choice among several printers repeatable, since the first row alone is
  // used.
  const QList<QVariantMap> l = conv::Linhas(
      c, "SELECT NROSERIE, TIPOECF, MARCA, MODELO FROM TGFMAQ WHERE CODEMP = :E ORDER BY NROSERIE",
      {{QStringLiteral("E"), conv::Int(codemp)}});
  // A company without a printer is no error: the file is still written, with the printer fields of
  // H1 left blank.
  if (l.isEmpty()) return {};
  return {conv::Texto(l[0], "NROSERIE"), conv::Texto(l[0], "TIPOECF"), conv::Texto(l[0], "MARCA"),
          conv::Texto(l[0], "MODELO")};
}

// Reads one sale per financial title, so a coupon paid with two cards that gave change appears
// twice. The change is VLRCHEQUE less VLRDESDOB, and titles where this is not positive are left
// out. The inner joins also drop titles whose type has no matching TEF partner.
QList<VendaTroco> LeVendasTroco(db::Connection& c, const QDate& inicio, const QDate& fim) {
  // The period is half open: from the first day at 00:00 up to, but without, the day after the
  // last. For 1 to 31 January the limit is 1 February 00:00, so a sale at 23:59 on the 31st
  // counts. COALESCE keeps customers without a document, because a null compared with `<>` would
  // drop them, and NUFIN settles the order of titles of one note.
  const QList<QVariantMap> l = conv::Linhas(
      c,
      "SELECT PAR.CGC_CPF AS CGCCPFOPER, CAB.NUMNOTA, CAB.NUMCF, (FN.VLRCHEQUE - FN.VLRDESDOB) * 1.0 AS TROCO, "
      "CAB.DTNEG, PAR2.CGC_CPF AS CGCCPFPARC, FN.NRODOCTEF FROM TGFCAB CAB JOIN TGFFIN FN ON FN.NUNOTA = CAB.NUNOTA "
      "JOIN TGFTIT TIT ON TIT.CODTIPTIT = FN.CODTIPTIT JOIN TGFPAR PAR ON PAR.CODPARC = TIT.CODPARCTEF "
      "JOIN TGFPAR PAR2 ON PAR2.CODPARC = CAB.CODPARC WHERE CAB.SERIENOTA = 'CF' AND CAB.DTNEG >= :INI AND "
      "CAB.DTNEG < :FIM AND TIT.FISCAL IS NOT NULL AND FN.VLRCHEQUE - FN.VLRDESDOB > 0 AND "
      "COALESCE(PAR2.CGC_CPF, '') <> '99999999999' ORDER BY CAB.DTNEG, CAB.NUMNOTA, FN.NUFIN",
      {{QStringLiteral("INI"), conv::DataHora(QDateTime(inicio, QTime(0, 0)))},
       {QStringLiteral("FIM"), conv::DataHora(QDateTime(fim.addDays(1), QTime(0, 0)))}});
  QList<VendaTroco> r;
  for (const QVariantMap& v : l) {
    VendaTroco t;
    t.cgcCpfOperadora = conv::Texto(v, "CGCCPFOPER");
    t.numNota = conv::Inteiro(v, "NUMNOTA");
    t.numCF = conv::Inteiro(v, "NUMCF");
    // Rounded to two places here, so that the file receives whole cents.
    t.troco = conv::Quantia4(v.value(QStringLiteral("TROCO"))).Arredonda(2);
    t.dtNeg = conv::DiaDe(v.value(QStringLiteral("DTNEG")));
    t.cgcCpfParceiro = conv::Texto(v, "CGCCPFPARC");
    t.nroDocTef = conv::Texto(v, "NRODOCTEF");
    r << t;
  }
  return r;
}

QString GravaTrocoCartao(db::Connection& c, int codemp, const QDate& inicio, const QDate& fim, const QString& pasta) {
  // The sales are read first so that an empty period raises before the folder is touched.
  const QList<VendaTroco> vendas = LeVendasTroco(c, inicio, fim);
  if (vendas.isEmpty())
    throw Exception(
        QStringLiteral("Nenhuma movimentação com troco no cartão encontrado no período selecionado."));
  const QString arquivo = QDir(pasta).filePath(QStringLiteral("TROCO_CARTAO.TXT"));
  // The arguments are evaluated before the call, so a company that is not found raises before
  // anything is written and an earlier file stays as it was.
  GravaLinhasFixas(arquivo, LinhasTrocoCartao(LeEmpresaTroco(c, codemp), LeImpressoraTroco(c, codemp), vendas));
  return arquivo;
}

QString PrefixoLaudo(const QString& laudo) {
  const QString l = laudo.trimmed();
  // The match runs on the trimmed text, so outer blanks are accepted and removed. An empty number
  // passes, because the pattern allows zero characters, and gives an empty prefix. "123/2012" is
  // refused for its slash, which would otherwise act as a folder separator in a path.
  static const QRegularExpression valido(QStringLiteral("^[A-Za-z0-9_-]*$"));
  if (!valido.match(l).hasMatch())
    throw Exception(QStringLiteral("O número do laudo (%1) tem caracteres que não podem formar o nome de um arquivo: "
                                   "use só letras, dígitos, \"_\" e \"-\".")
                        .arg(l));
  return l;
}

}  // namespace menufiscal
