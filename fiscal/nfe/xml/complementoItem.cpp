// The item's additional information (infAdProd): the text composed from the
// company's item-complement list (a layout list of columns and composed
// pieces, or a plain list of piece names), each piece followed by the
// separator, with the item's package count, at most 500 characters.
#include <QDir>
#include <QFile>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmEst.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "fiscal/nfe/xml/camposComplemento.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {
namespace complementoItem {


// Composes the additional information of the current item and wraps it in its tag. GeraInfAdProd
// drives the work: ComplementoItem picks one of two composers by the kind of configured list, the
// package text is added, the length is checked and the result is escaped. The composers read
// ItemAtual, the products in Contexto and the open note and operation queries, so these must stand
// on the right item and note beforehand. The configured list, the table columns and the locations
// are kept in members after the first read, and later changes in the database are not seen while
// they are held. TextoEmbalagens also adds to the note's totals, so it must run once per item.
constexpr int kLimiteComplemento = 500;

// The refusal of a complement longer than the tag allows.
[[noreturn]] void RecusaComplemento(qint64 codProd, const QString& texto) {
  // The product code and the text are inserted one after the other, the text last, so a "%1"
  // inside the text stays as it is. The 500 in the message is fixed text and must be changed
  // together with kLimiteComplemento.
  throw Exception(QStringLiteral("O complemento do item com código \"%1\" ultrapassou o limite permitido de 500 "
                                 "caracteres!\r\nVeja a documentação da TAG \"infAdProd\" no manual da SEFAZ.\r\n\r\n"
                                 "Veja os primeiros 600 caracteres do complemento do item:\r\n\r\n%2")
                      .arg(codProd)
                      .arg(texto.left(600)));
}

// Each CR and each LF becomes its own blank, so CR LF leaves two. They count toward the length
// limit, although EscapaXML later joins them.
QString SemQuebras(QString t) {
  t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return t;
}
// A number with a picture and the Brazilian separators.
QString NumeroBR(const QString& mascara, double v) {
  // The settings are shared, so they are changed only for the one format call and restored on both
  // ways out. In the picture "," and "." only mark positions: 1234.5 with "#,##0.00" gives
  // "1.234,50".
  os::FormatSettings& regional = os::Regional();
  const os::FormatSettings antes = regional;
  regional.DecimalSeparator = QLatin1Char(',');
  regional.ThousandSeparator = QLatin1Char('.');
  QString t;
  try {
    t = os::FormatFloat(mascara, v);
  } catch (...) {
    regional = antes;
    throw;
  }
  regional = antes;
  return t;
}
// Accepts a date-time, a date or text. Of text only the first 10 characters are read, so a time
// after the date does no harm; text in another form gives an invalid date, which formats as an
// empty string.
QDate Dia(const QVariant& v) {
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
  if (v.typeId() == QMetaType::QDate) return v.toDate();
  return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

}  // namespace complementoItem
}  // namespace

QStringList TEscritorXMLNFe::ColunasTabela(const QString& tabela) {
  // Each table is read once per writer; a name other than the two accepted below is remembered
  // with an empty list.
  auto it = colunasTabela_.constFind(tabela);
  if (it != colunasTabela_.cend()) return *it;
  QStringList nomes;
  // Only the two tables of the complement are ever read here.
  if (tabela == QLatin1String("TGFITE") || tabela == QLatin1String("TGFPRO")) {
    db::Query q(nullptr, &dm_.dba);
    // The condition is false for every row, so the query brings the column names and no data.
    q.SQL = QStringList{QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(tabela)};
    q.Open();
    // Upper case, because the callers compare column names with regard to case.
    for (int i = 0; i < q.FieldCount(); ++i) nomes << q.Fields(i).FieldName().toUpper();
    q.Close();
  }
  colunasTabela_.insert(tabela, nomes);
  return nomes;
}

// Picks the columns whose name starts with "AD_"; NomeCampo takes these names as their own labels.
QStringList TEscritorXMLNFe::ColunasAdicionais(const QString& tabela) {
  QStringList r;
  for (const QString& c : ColunasTabela(tabela))
    if (c.startsWith(QLatin1String("AD_"))) r << c;
  return r;
}

QStringList TEscritorXMLNFe::ListaComplemento() {
  const int codEmp = nfe_.CodEmpAberta();
  // The stored list belongs to one company, so opening another company forces a new read.
  if (listaComplemento_ && empresaComplemento_ == codEmp) return *listaComplemento_;
  QStringList lista;
  // Two places are tried: first the settings of company 0 under a key that carries the company's
  // code, then, if nothing is there, the company's own settings under the plain key.
  dm_.CarregarConfiguracao(0, QStringLiteral("FINUPREF_CPIT_") + IntToStrZero(codEmp, 3), lista);
  // Empty entries go before the test, so a list made only of blank lines counts as not configured
  // and the second place is tried.
  lista.removeAll(QString());
  if (lista.isEmpty()) {
    dm_.CarregarConfiguracao(codEmp, QStringLiteral("FINUPREF_CPIT"), lista);
    lista.removeAll(QString());
  }
  // An empty result is stored too, so a company without a list is not looked up again for each
  // item.
  listaComplemento_ = lista;
  empresaComplemento_ = codEmp;
  return lista;
}

// Tells which TGFITE columns the complement names. The composed pieces add nothing here, so the
// columns they read, such as CONTROLE or CODLOCALORIG, must reach the item's row another way.
QStringList TEscritorXMLNFe::ColunasItemDoComplemento() {
  const QStringList lista = ListaComplemento();
  QStringList r;
  const QStringList colunas = ColunasTabela(QStringLiteral("TGFITE"));
  auto junta = [&](const QString& c) {
    // Keeps only columns that exist in the table, each once. A configured name that the database
    // lacks is dropped here instead of breaking a query built from this list.
    if (!c.isEmpty() && colunas.contains(c) && !r.contains(c)) r << c;
  };
  if (complemento::ListaLeiaute(lista)) {
    for (const QString& e : lista)
      if (e.endsWith(QLatin1String("_TGFITE")))
        junta(complemento::NomeCampo(e, ColunasAdicionais(QStringLiteral("TGFITE")), {}));
  } else {
    // In plain mode the entries of the list are names of pieces, not of columns, so the columns
    // come from the configuration.
    for (const QString& c : nfe_.Config.ColunasItemComplemento) junta(c);
  }
  return r;
}

// The product's counterpart of ColunasItemDoComplemento: it takes the "_TGFPRO" entries in layout
// mode and the configured product columns in plain mode.
QStringList TEscritorXMLNFe::ColunasProdutoDoComplemento() {
  const QStringList lista = ListaComplemento();
  QStringList r;
  const QStringList colunas = ColunasTabela(QStringLiteral("TGFPRO"));
  auto junta = [&](const QString& c) {
    if (!c.isEmpty() && colunas.contains(c) && !r.contains(c)) r << c;
  };
  if (complemento::ListaLeiaute(lista)) {
    for (const QString& e : lista)
      if (e.endsWith(QLatin1String("_TGFPRO")))
        junta(complemento::NomeCampo(e, {}, ColunasAdicionais(QStringLiteral("TGFPRO"))));
  } else {
    for (const QString& c : nfe_.Config.ColunasProdutoComplemento) junta(c);
  }
  return r;
}

QString TEscritorXMLNFe::TextoCampoComplemento(const QVariantMap& linha, const QString& campo) const {
  using namespace complementoItem;
  // A column that the row does not hold gives an empty text instead of an error, as does the empty
  // name of an unknown label.
  if (campo.isEmpty() || !linha.contains(campo)) return QString();
  const QVariant v = linha.value(campo);
  if (!v.isValid() || v.isNull()) return QString();
  // Only values that arrive as double take the configured picture; integers, dates and text use
  // their plain text form.
  if (v.typeId() == QMetaType::Double) return NumeroBR(nfe_.Config.MascaraComplemento, v.toDouble()).trimmed();
  return SemQuebras(v.toString()).trimmed();
}

QString TEscritorXMLNFe::DescricaoLocal(qint64 codLocal) {
  if (codLocal == 0) return QString();
  // The first use loads all locations at once, so a note with many items costs one query. A code
  // that is not in the table gives an empty name.
  if (!locais_) {
    QHash<qint64, QString> l;
    for (const QVariantMap& r : LinhasXML(QStringLiteral("locais"),
                                          QStringLiteral("SELECT CODLOCAL, DESCRLOCAL FROM TGFLOC ORDER BY CODLOCAL"), {}))
      l.insert(nfexml::Int(r, "CODLOCAL"), nfexml::Txt(r, "DESCRLOCAL"));
    locais_ = l;
  }
  return locais_->value(codLocal);
}

QString TEscritorXMLNFe::TextoLote() {
  const QVariantMap& i = ItemAtual.Linha;
  const QString lote = nfexml::Txt(i, "CONTROLE");
  if (lote.isEmpty()) return QString();
  const QVariantMap& produto = Contexto.Produtos.value(nfexml::Int(i, "CODPROD"));
  // Only a product controlled by lot gets the "Lote: " prefix and the dates; for the others the
  // control's value is written alone.
  if (nfexml::Txt(produto, "TIPCONTEST") != QLatin1String("L")) return lote;
  const qint64 codEmp = conv::Inteiro(*nfe_.queTGFCAB, "CODEMP");
  const QString controle = i.value(QStringLiteral("CONTROLE")).toString();
  QString t = QStringLiteral("Lote: ") + lote;
  const QDate fab = DataFabricacaoLote(nfexml::Int(i, "CODPROD"), codEmp, controle, nfexml::Int(i, "CODLOCALORIG"));
  // Each date is added only when one was found, so a lot may show both, one or none.
  if (fab.isValid()) t += QStringLiteral(" D.Fab: ") + fab.toString(QStringLiteral("dd/MM/yy"));
  const QDate val = DataEstoqueLote(codEmp, nfexml::Int(i, "CODPROD"), QStringLiteral("DTVAL"), controle, nfexml::Int(i, "CODLOCALORIG"));
  if (val.isValid()) t += QStringLiteral(" D.Val: ") + val.toString(QStringLiteral("dd/MM/yy"));
  return t;
}

QString TEscritorXMLNFe::TextoSeries() {
  QList<qint64> sequencias{nfexml::Int(ItemAtual.Linha, "SEQUENCIA")};
  // A grouped item stands for several sequences of the note, and the serial numbers of all of them
  // must appear; otherwise only the item's own sequence is used.
  if (ItemAtual.Grupo && !ItemAtual.Grupo->Sequencias.isEmpty()) sequencias = ItemAtual.Grupo->Sequencias;
  QStringList seqs;
  // The joined numbers go both into the SQL and into the name given to LinhasXML, since the
  // statement differs with them: sequences 3 and 5 give "series3,5" and "IN (3,5)".
  for (qint64 s : sequencias) seqs << QString::number(s);
  // The sequences are the note's own integers.
  const QList<QVariantMap> l = LinhasXML(
      QStringLiteral("series") + seqs.join(QLatin1Char(',')),
      QStringLiteral("SELECT SERIE FROM TGFSER WHERE NUNOTA = :NUNOTA AND SEQUENCIA IN (%1) ORDER BY SEQUENCIA, SERIE")
          .arg(seqs.join(QLatin1Char(','))),
      conv::Nota(Contexto.NuNota));
  QStringList series;
  for (const QVariantMap& r : l)
    if (!nfexml::Txt(r, "SERIE").isEmpty()) series << nfexml::Txt(r, "SERIE");
  return series.isEmpty() ? QString() : QStringLiteral("Série(s): ") + series.join(QStringLiteral(", "));
}

QString TEscritorXMLNFe::TextoPedido() {
  QString pedido, item;
  // Both values are filled by the call, but only the order number is used here.
  PedidoDoItem(pedido, item);
  return pedido.isEmpty() ? QString() : QStringLiteral("Ped: ") + pedido;
}

QString TEscritorXMLNFe::TextoSafra() {
  if (!UsaSafra) return QString();
  const qint64 contrato = conv::Inteiro(*nfe_.queTGFCAB, "NUMCONTRATO");
  // A note without a contract needs no query.
  if (contrato == 0) return QString();
  // A row comes back only if the contract belongs to the note's partner, includes the item's
  // product and names a row of TGASAF. If several rows come back, the first is used.
  const QList<QVariantMap> l = LinhasXML(
      QStringLiteral("safra"),
      QStringLiteral("SELECT SAF.DESCRICAO FROM TCSCON CON JOIN TGASAF SAF ON SAF.CODSAF = CON.CODSAF JOIN TCSPSC PSC "
                     "ON PSC.NUMCONTRATO = CON.NUMCONTRATO AND PSC.CODPROD = :CODPROD WHERE CON.NUMCONTRATO = "
                     ":NUMCONTRATO AND CON.CODPARC = :CODPARC AND CON.CODSAF IS NOT NULL"),
      {{QStringLiteral("CODPROD"), conv::Int(nfexml::Int(ItemAtual.Linha, "CODPROD"))},
       {QStringLiteral("NUMCONTRATO"), conv::Int(contrato)},
       {QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(*nfe_.queTGFCAB, "CODPARC"))}});
  const QString d = l.isEmpty() ? QString() : nfexml::Txt(l.first(), "DESCRICAO");
  return d.isEmpty() ? QString() : QStringLiteral("Safra: ") + d;
}

QString TEscritorXMLNFe::TextoLoteInfo() {
  using namespace complementoItem;
  if (!nfe_.Config.LoteInfo) return QString();
  const QVariantMap& i = ItemAtual.Linha;
  // TCIEST gives the type of each title, and the type tells which of the value columns of TGFLOT
  // holds the value. Only rows with location 0 are read, whatever the item's location is.
  const QList<QVariantMap> l = LinhasXML(
      QStringLiteral("loteInfo"),
      QStringLiteral("SELECT LOT.TITULO, EST.TIPO, LOT.INTEIRO, LOT.LOGICO, LOT.NUMERO, LOT.DATA, LOT.TEXTO FROM "
                     "TGFLOT LOT JOIN TCIEST EST ON EST.CODPROD = LOT.CODPROD AND EST.TITULO = LOT.TITULO WHERE "
                     "LOT.CODPROD = :CODPROD AND LOT.CODEMP = :CODEMP AND LOT.CODLOCAL = 0 AND LOT.CONTROLE = "
                     ":CONTROLE ORDER BY LOT.TITULO"),
      {{QStringLiteral("CODPROD"), conv::Int(nfexml::Int(i, "CODPROD"))},
       {QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(*nfe_.queTGFCAB, "CODEMP"))},
       {QStringLiteral("CONTROLE"), conv::Txt(i.value(QStringLiteral("CONTROLE")).toString())}});
  QString t;
  for (const QVariantMap& r : l) {
    // Null integers, numbers and dates give an empty value and are skipped below. A logical value
    // always writes something: "S" gives "Sim", and anything else, null included, gives "Não". An
    // unknown type is read as text.
    const QString tipo = nfexml::Txt(r, "TIPO");
    QString valor;
    if (tipo == QLatin1String("I"))
      valor = nfexml::Nulo(r, "INTEIRO") ? QString() : QString::number(nfexml::Int(r, "INTEIRO"));
    else if (tipo == QLatin1String("L"))
      valor = nfexml::Txt(r, "LOGICO") == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
    else if (tipo == QLatin1String("N"))
      valor = nfexml::Nulo(r, "NUMERO") ? QString() : NumeroBR(QStringLiteral("#,##0.00"), r.value(QStringLiteral("NUMERO")).toDouble());
    else if (tipo == QLatin1String("D"))
      valor = nfexml::Nulo(r, "DATA") ? QString() : Dia(r.value(QStringLiteral("DATA"))).toString(QStringLiteral("dd/MM/yyyy"));
    else
      valor = nfexml::Txt(r, "TEXTO");
    valor = valor.trimmed();
    if (valor.isEmpty()) continue;
    if (!t.isEmpty()) t += QLatin1Char(' ');
    // Titles follow one another with a blank between them, as in "Umidade: 12,50 Classe: A".
    t += nfexml::Txt(r, "TITULO") + QStringLiteral(": ") + valor;
  }
  return t.trimmed();
}

// These hooks are static, so one assignment serves all instances of the module. They start unset,
// and the methods below then answer with an empty result, so the complement can be composed
// without them.
std::function<TdmNFEFiscal::TResultadoLaboratorio(qint64, int, const QString&)> TdmNFEFiscal::LaboratorioLote;
std::function<QString(qint64)> TdmNFEFiscal::ComposicaoTextil;
std::function<QString(qint64)> TdmNFEFiscal::SimbologiaTextil;

TdmNFEFiscal::TResultadoLaboratorio TdmNFEFiscal::ResultadoAnaliseLote(qint64 codProd, int caracteristica,
                                                                       const QString& controle) {
  // Callers need not test the hook: an unset one gives a default result, whose texts
  // TextoLaboratorio checks for emptiness before writing.
  return LaboratorioLote ? LaboratorioLote(codProd, caracteristica, controle) : TResultadoLaboratorio{};
}
QString TdmNFEFiscal::TextoComposicao(qint64 codProd) { return ComposicaoTextil ? ComposicaoTextil(codProd) : QString(); }
QString TdmNFEFiscal::ReferenciasGrupo(qint64 codProd) { return SimbologiaTextil ? SimbologiaTextil(codProd) : QString(); }
std::function<void(const QString&, const QString&, qint64, int)> TdmNFEFiscal::ImprimeModelo;

QString TdmNFEFiscal::TextoModeloDocumento() {
  // The column may be absent from the operation type's query; that counts as code 0, no model.
  const db::Field* f = queTGFTOP->FindField(QStringLiteral("CODMODDAD"));
  const qint64 codModelo = f ? f->AsInteger() : 0;
  if (codModelo == 0 || !ImprimeModelo) return QString();
  const QList<QVariantMap> l =
      XML().LinhasXML(QStringLiteral("modeloDocumento"),
                      QStringLiteral("SELECT CAMINHO, TIPOIMPRESSORA FROM TGFMON WHERE CODMODNF = :CODMODNF"),
                      {{QStringLiteral("CODMODNF"), conv::Int(codModelo)}});
  if (l.isEmpty()) return QString();
  bool numero = false;
  // The flag separates text that is no number, which becomes type 1, from a stored "0", which
  // stays 0.
  int tipo = l.first().value(QStringLiteral("TIPOIMPRESSORA")).toString().trimmed().toInt(&numero);
  if (!numero) tipo = 1;
  // One file per user in the work folder, replaced on every use.
  const QString arquivo = QDir(PastaTrabalho()).filePath(QStringLiteral("CODMODDADNFE_%1.txt").arg(dm_.CodUsuLogado));
  // The old file must go before printing: if the model then writes nothing, opening fails and the
  // result is empty, instead of the text of an earlier note.
  QFile::remove(arquivo);
  ImprimeModelo(nfexml::Txt(l.first(), "CAMINHO"), arquivo, XML().Contexto.NuNota, tipo);
  QFile f2(arquivo);
  if (!f2.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  QStringList partes;
  // Blank lines and the margins of the printed model are dropped, and the rest is joined into one
  // line.
  for (const QString& linha : QString::fromUtf8(f2.readAll()).split(QLatin1Char('\n')))
    if (!linha.trimmed().isEmpty()) partes << linha.trimmed();
  return partes.join(QLatin1Char(' '));
}

QString TEscritorXMLNFe::TextoLaboratorio() {
  // The column is an additional one and may not exist in this database; without it the whole piece
  // is empty.
  const db::Field* f = nfe_.queTGFTOP->FindField(QStringLiteral("AD_LAYOUTNF"));
  if (!f) return QString();
  const QString layout = f->AsString().trimmed();
  const QVariantMap& i = ItemAtual.Linha;
  const QString lote = i.value(QStringLiteral("CONTROLE")).toString();
  const bool compraOuFutura = layout == QLatin1String("COMPRA_MP") || layout == QLatin1String("TRADICAO_FUTURA");
  // Two levels of omission: "COMPRA_MP" and "TRADICAO_FUTURA" leave out the lot and the
  // percentages, while "CREDITO_ICMS" leaves out only the percentages.
  const bool semPercentuais = compraOuFutura || layout == QLatin1String("CREDITO_ICMS");
  QString t;
  // Writes characters 7 to 11 of the control, aligned to 5: "ABCDEF12345X" gives "12345". The
  // untrimmed value is used so that the positions hold.
  if (!compraOuFutura && !lote.trimmed().isEmpty())
    t += QStringLiteral("Lote ") + AlinhaEsquerda(lote.mid(6, 5), 5) + QLatin1Char(' ');
  // Asked for even when the percentages are left out, because the sample number for "Termo Conf."
  // comes from the same result.
  const TdmNFEFiscal::TResultadoLaboratorio germinacao =
      nfe_.ResultadoAnaliseLote(nfexml::Int(i, "CODPROD"), 108, lote);
  if (!semPercentuais && !germinacao.Resultado.trimmed().isEmpty())
    t += QStringLiteral("%Germ. ") + AlinhaEsquerda(germinacao.Resultado.trimmed(), 4) + QLatin1Char(' ');
  // Operation type 44 never shows the sample number; the others show it when there is one,
  // whatever the layout.
  if (conv::Inteiro(*nfe_.queTGFCAB, "CODTIPOPER") != 44 && !germinacao.IdAmostra.trimmed().isEmpty())
    t += QStringLiteral("Termo Conf. ") + AlinhaDireita(germinacao.IdAmostra.trimmed(), 9) + QLatin1Char(' ');
  if (!semPercentuais) {
    const TdmNFEFiscal::TResultadoLaboratorio pureza = nfe_.ResultadoAnaliseLote(nfexml::Int(i, "CODPROD"), 104, lote);
    if (!pureza.Resultado.trimmed().isEmpty())
      t += QStringLiteral("%Pur. ") + AlinhaEsquerda(pureza.Resultado.trimmed(), 4);
  }
  // May end in a blank, which both composers trim.
  return t;
}

QString TEscritorXMLNFe::TextoEmbalagens() {
  using namespace complementoItem;
  const QString unidade = nfe_.Config.UnidadePacote;
  // Nothing to convert when no package unit is configured or when the item is already sold in that
  // unit.
  if (unidade.isEmpty() || unidade == ItemAtual.UnidadeComercial) return QString();
  const QVariantMap& i = ItemAtual.Linha;
  const auto alt = RegistroDmEst::Instancia().LocalizaVolumeAlternativo(static_cast<int>(nfexml::Int(i, "CODPROD")), unidade,
                                                                         i.value(QStringLiteral("CONTROLE")).toString());
  // A factor of 1 would only repeat the item's quantity; zero or less could not be used as a
  // divisor.
  if (!alt || !(alt->Quantidade > 0) || alt->Quantidade == 1) return QString();
  const nfexml::Decimal q = nfexml::Decimal::De(alt->Quantidade);
  // "D" divides the item's quantity by the factor, anything else multiplies: 120 units with factor
  // 12 give 10 packages with "D" and 1440 without it.
  const nfexml::Decimal pacotes = (alt->DivideMultiplica.trimmed() == QLatin1String("D") ? ItemAtual.Quantidade / q
                                                                                  : q * ItemAtual.Quantidade)
                              .Arredonda(9);
  // The total receives the value with up to 9 decimals; the rounding to 2 below is for the text
  // only, so rounding differences do not add up over the items.
  Totais.Pacotes += pacotes;
  // Padded to 6 characters, never cut.
  QString numero = pacotes.Arredonda(2).Texto(2);
  numero.replace(QLatin1Char('.'), QLatin1Char(','));
  // 10 packages give "( 10,00Pct)". For 5 the padding puts two blanks before "5,00", and EscapaXML
  // later joins them into one.
  return QLatin1Char('(') + numero.rightJustified(6, QLatin1Char(' ')) + QStringLiteral("Pct)");
}

QString TEscritorXMLNFe::ComplementoItemLayout() {
  const QString& sep = nfe_.Config.SeparadorInformacoes;
  const QVariantMap& i = ItemAtual.Linha;
  const QVariantMap& produto = Contexto.Produtos.value(nfexml::Int(i, "CODPROD"));
  const QString tipMov = conv::Texto(*nfe_.queTGFCAB, "TIPMOV");
  QString texto;
  // The pieces appear in the order of the list, and an entry listed twice is written twice.
  for (const QString& e : ListaComplemento()) {
    QString peca;
    if (e.endsWith(QLatin1String("_TGFITE"))) {
      const QString coluna = complemento::NomeCampo(e, ColunasAdicionais(QStringLiteral("TGFITE")), {});
      peca = TextoCampoComplemento(i, coluna);
      // Two columns do not show their raw value: the location's code is replaced by its name, and
      // the control by the text of TextoLote.
      if (coluna == QLatin1String("CODLOCALORIG") && !peca.isEmpty()) peca = DescricaoLocal(nfexml::Int(i, "CODLOCALORIG"));
      else if (coluna == QLatin1String("CONTROLE")) peca = TextoLote();
    } else if (e.endsWith(QLatin1String("_TGFPRO"))) {
      peca = TextoCampoComplemento(produto, complemento::NomeCampo(e, {}, ColunasAdicionais(QStringLiteral("TGFPRO"))));
    } else if (e.endsWith(QLatin1String("_VARS"))) {
      // "_VARS" has 5 characters: "Safra_VARS" leaves "Safra". The order pieces also depend on the
      // note's TIPMOV: the sales one wants "V", the purchase one "C", and "Número do Pedido"
      // accepts both.
      const QString nome = e.left(e.size() - 5);
      if (nome == QLatin1String("Safra"))
        peca = TextoSafra();
      else if (nome == QStringLiteral("Número do Pedido"))
        peca = tipMov == QLatin1String("C") || tipMov == QLatin1String("V") ? TextoPedido() : QString();
      else if (nome == QLatin1String("Nro. Pedido Venda"))
        peca = tipMov == QLatin1String("V") ? TextoPedido() : QString();
      else if (nome == QLatin1String("Nro. Pedido Compra"))
        peca = tipMov == QLatin1String("C") ? TextoPedido() : QString();
      else if (nome == QStringLiteral("Série"))
        peca = TextoSeries();
      else if (nome == QLatin1String("TOP_LAYOUTNF"))
        peca = TextoLaboratorio();
      else if (nome == QStringLiteral("Composição Têxtil"))
        peca = nfe_.TextoComposicao(nfexml::Int(i, "CODPROD"));
      else if (nome == QStringLiteral("Simbologia Têxtil"))
        peca = nfe_.ReferenciasGrupo(nfexml::Int(i, "CODPROD"));
      else if (nome == QLatin1String("LoteInfo"))
        peca = TextoLoteInfo();
    }
    peca = peca.trimmed();
    // The separator follows every piece, the last one included; an empty piece adds neither text
    // nor separator.
    if (!peca.isEmpty()) texto += peca + sep;
  }
  return texto;
}

QString TEscritorXMLNFe::ComplementoItemPadrao() {
  using namespace complementoItem;
  const QString& sep = nfe_.Config.SeparadorInformacoes;
  const QVariantMap& i = ItemAtual.Linha;
  const QVariantMap& produto = Contexto.Produtos.value(nfexml::Int(i, "CODPROD"));
  const QString tipMov = conv::Texto(*nfe_.queTGFCAB, "TIPMOV");
  QString texto;
  auto junta = [&](const QString& peca) {
    if (!peca.trimmed().isEmpty()) texto += peca.trimmed() + sep;
  };
  // Writes the named pieces in the order of the list. An order piece whose TIPMOV does not fit
  // matches no later branch and writes nothing. "LoteInfo" has no branch here and is written only
  // in layout mode.
  for (const QString& e : ListaComplemento()) {
    if (e == QLatin1String("Caracteristicas")) junta(SemQuebras(nfexml::Txt(produto, "CARACTERISTICAS")));
    else if (e == QLatin1String("Complemento")) junta(nfexml::Txt(produto, "COMPLDESC"));
    else if (e == QLatin1String("Marca")) junta(nfexml::Txt(produto, "MARCA"));
    else if (e == QLatin1String("Local")) junta(DescricaoLocal(nfexml::Int(i, "CODLOCALORIG")));
    else if (e == QLatin1String("Controle")) junta(TextoLote());
    else if (e == QLatin1String("Safra")) junta(TextoSafra());
    else if (e == QStringLiteral("Número do Pedido") && (tipMov == QLatin1String("C") || tipMov == QLatin1String("V")))
      junta(TextoPedido());
    else if (e == QLatin1String("Nro. Pedido Venda") && tipMov == QLatin1String("V")) junta(TextoPedido());
    else if (e == QLatin1String("Nro. Pedido Compra") && tipMov == QLatin1String("C")) junta(TextoPedido());
    else if (e == QStringLiteral("Série")) junta(TextoSeries());
    else if (e == QLatin1String("TOP_LAYOUTNF")) junta(TextoLaboratorio());
    else if (e == QStringLiteral("Composição Têxtil"))
      junta(nfe_.TextoComposicao(nfexml::Int(i, "CODPROD")));
    else if (e == QStringLiteral("Simbologia Têxtil"))
      junta(nfe_.ReferenciasGrupo(nfexml::Int(i, "CODPROD")));
  }
  // The configured columns follow the named pieces even when the list is empty, the item's first
  // and then the product's.
  for (const QString& c : nfe_.Config.ColunasItemComplemento) {
    // Unlike in layout mode, CODLOCALORIG shows its code here; the location's name comes from the
    // "Local" piece.
    QString peca = TextoCampoComplemento(i, c);
    if (!peca.isEmpty() && c == QLatin1String("CONTROLE")) peca = TextoLote();
    junta(peca);
  }
  for (const QString& c : nfe_.Config.ColunasProdutoComplemento) junta(TextoCampoComplemento(produto, c));
  return texto;
}

QString TEscritorXMLNFe::ComplementoItem() {
  using namespace complementoItem;
  // The kind of list decides for the whole item; the two composers are never mixed.
  const QString texto =
      complemento::ListaLeiaute(ListaComplemento()) ? ComplementoItemLayout() : ComplementoItemPadrao();
  // Checked here for the complement alone, and again in GeraInfAdProd once the package count is
  // added. The characters are counted before escaping, so "A&B" counts as 3.
  if (texto.size() > kLimiteComplemento) RecusaComplemento(nfexml::Int(ItemAtual.Linha, "CODPROD"), texto);
  return texto;
}

QString TEscritorXMLNFe::GeraInfAdProd() {
  using namespace complementoItem;
  QString texto = ComplementoItem();
  const QString pacotes = TextoEmbalagens();
  // Alone, the package count stands without a separator; after other text it gets one, like any
  // other piece.
  if (!pacotes.isEmpty()) texto = texto.isEmpty() ? pacotes : texto + pacotes + nfe_.Config.SeparadorInformacoes;
  // The limit holds for the text as written, the package count included.
  if (texto.size() > kLimiteComplemento) RecusaComplemento(nfexml::Int(ItemAtual.Linha, "CODPROD"), texto);
  const QString escapado = TdmNFEFiscal::EscapaXML(texto);
  // The test is on the escaped text, since EscapaXML can drop characters and leave nothing; the
  // tag is then omitted instead of written empty.
  return escapado.isEmpty() ? QString() : QStringLiteral("<infAdProd>") + escapado + QStringLiteral("</infAdProd>");
}

QString TEscritorXMLNFe::LimitaDecimaisMascara(const QString& mascara, int decimais) {
  const qsizetype ponto = mascara.indexOf(QLatin1Char('.'));
  // A picture without decimals, or with the point as its last character, has nothing to cut.
  if (ponto < 0 || ponto == mascara.size() - 1) return mascara;
  // Only ever shortens: "#,##0.0000" limited to 2 gives "#,##0.00", while "#,##0.0" stays as it
  // is.
  return mascara.left(ponto + 1) + mascara.mid(ponto + 1).left(decimais);
}
