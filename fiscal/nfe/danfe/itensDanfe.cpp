// The item lines of the DANFE: each item's description wrapped to the
// layout's width, split between the first page (a fixed number of lines)
// and the following pages, with its values on its first line; the tax box
// is the sum of the printed lines.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/nfe/danfe/danfeNFe.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "fiscal/sintegra/Sintegra.h"

namespace {
namespace itensDanfe {

// Turns the note's items into printable rows in two memory tables, one for the first page and one
// for the pages after it. PreparaItensDanfe empties the tables, takes the items singly or by
// group, makes each the current item of nfe_.XML(), wraps its description and chooses the page.
// GravaLinhasItemDanfe then writes one row per wrapped line. It reads the current item from that
// shared state, so it must run before the next item is prepared. The same pass gathers the tax
// sums and the flags in Danfe that later steps of the print use.
db::MemoryTable* TabelaItens(QObject* dono, const char* nome) {
  auto* m = new db::MemoryTable(dono);
  m->setObjectName(QString::fromLatin1(nome));
  using db::FieldType;
  m->FieldDefs = {{QStringLiteral("NUMLINHA"), FieldType::Integer, 0, false},
                  {QStringLiteral("CODPROD"), FieldType::String, 15, false},
                  {QStringLiteral("DESCRICAO"), FieldType::String, 200, false},
                  {QStringLiteral("ORIGPROD"), FieldType::String, 1, false},
                  {QStringLiteral("CST"), FieldType::String, 10, false},
                  {QStringLiteral("CFOP"), FieldType::Integer, 0, false},
                  {QStringLiteral("UNIDADE"), FieldType::String, 5, false},
                  {QStringLiteral("QUANTIDADE"), FieldType::String, 20, false},
                  {QStringLiteral("VALORUNITARIO"), FieldType::String, 20, false}};
  // The amounts in cents, the rates at four places: each kept as the
  // decimal it was worked out as, rounded once.
  for (const char* c : {"VLRDESC", "VALORTOTAL", "BCICMS", "VALORICMS", "BCICMSST", "VALORICMSST", "VALORIPI"})
    m->FieldDefs.push_back({QString::fromLatin1(c), FieldType::BCD, 0, false, 2});
  for (const char* c : {"PERCDESC", "ALIQICMS", "ALIQIPI"})
    m->FieldDefs.push_back({QString::fromLatin1(c), FieldType::BCD, 0, false, 4});
  m->FieldDefs.push_back({QStringLiteral("NCW"), FieldType::String, 8, false});
  m->Open();
  return m;
}

// A mask cut after its decimal point to that many of the characters that
// follow (the mask unchanged without a point).
QString CortaMascara(const QString& mascara, int casas) {
  // For example, "#,##0.0000" has its point at index 5, so two places keep the first 8 characters,
  // "#,##0.00". Asking for more places than the mask has returns it whole.
  const qsizetype ponto = mascara.indexOf(QLatin1Char('.'));
  if (ponto < 0) return mascara;
  return mascara.left(ponto + 1 + casas);
}

}  // namespace itensDanfe
}  // namespace

void TDanfeNFe::CriaTabelasDanfe() {
  // The tables are created once and used again by later prints, with nfe_ as their parent object.
  if (memNotaPag1) return;
  memNotaPag1 = itensDanfe::TabelaItens(&nfe_, "memNotaPag1");
  memNotaPag2 = itensDanfe::TabelaItens(&nfe_, "memNotaPag2");
}

// Works on the current item, so PreparaItem must have run for it. The separator is added only when
// there is a complement, which avoids a dangling separator after the product's description.
QString TDanfeNFe::DescricaoItemDanfe() {
  const QVariantMap& produto = nfe_.XML().Contexto.Produtos.value(conv::Inteiro(nfe_.XML().ItemAtual.Linha, "CODPROD"));
  QString texto = conv::Texto(produto, "DESCRPROD");
  const QString complemento = nfe_.XML().ComplementoItem();
  if (!complemento.isEmpty()) texto += nfe_.Config.SeparadorInformacoes + complemento;
  return texto;
}

void TDanfeNFe::PreparaItensDanfe() {
  using namespace itensDanfe;
  CriaTabelasDanfe();
  // The tables outlive a print. Rows left from the previous one would be printed again and would
  // also use up the first page's space.
  memNotaPag1->EmptyTable();
  memNotaPag2->EmptyTable();
  nfe_.XML().CarregaContextoXML();
  nfe_.XML().ZeraTotais();
  nfe_.XML().memAgrupaITE.clear();
  // Cleared before grouping, because this flag, and not MarcaAgrupamento, decides below whether
  // the loop goes over groups or single items.
  nfe_.XML().ItensAgrupados = false;
  if (nfe_.XML().MarcaAgrupamento) {
    nfe_.XML().AgrupaItens();
    // The totals are zeroed again after grouping, so the item loop, which advances them through
    // GeraProd, starts from zero.
    nfe_.XML().ZeraTotais();
  }
  TotaisDanfe = TTotaisDanfe{};
  Danfe.CodigoLongo = false;
  // QuebraLinhas takes its width from nfe_, so both widths are set before the first item. The
  // extra width is reset because an earlier landscape print may have left one.
  nfe_.LarguraDescricao = Danfe.LarguraDescricao;
  nfe_.LarguraExtra = 0;
  bool extraFixada = false;
  int pagina = 1;
  const qint64 nuNota = conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA");
  auto trata = [&](const QVariantMap& linha, const nfexml::TGrupoItens* grupo) {
    nfe_.XML().PreparaItem(linha, grupo);
    nfe_.XML().GeraProd();  // the running totals, as the item element advances them
    nfe_.QuebraLinhas(DescricaoItemDanfe().split(QLatin1Char('\n')));
    // With 25 lines and 22 already used, 3 are free. An item of 5 lines then puts 3 on the first
    // page and 2 on the next.
    const int espaco = Danfe.LinhasPagina1 - memNotaPag1->RecordCount();
    // A full first page sends the whole item on. The page never goes back to 1, which keeps the
    // items in order even if a later one is short.
    if (pagina == 1 && espaco < 1) pagina = 2;
    if (pagina == 1 && nfe_.LinhasQuebradas.size() > espaco) {
      const QStringList todas = nfe_.LinhasQuebradas;
      GravaLinhasItemDanfe(1, true, todas.mid(0, espaco));
      GravaLinhasItemDanfe(2, true, todas.mid(espaco));
      pagina = 2;
      return;
    }
    // Later pages of the built-in landscape layouts have their own description width. It is set at
    // the first item that starts there, and that item is wrapped again because its lines were made
    // with the old width. The remainder of a split item keeps the first page's wrapping.
    if (pagina == 2 && Danfe.Embutido && Danfe.Paisagem && !extraFixada) {
      nfe_.LarguraExtra = Danfe.Layout == QLatin1Char('B') ? 18 : Danfe.Layout == QLatin1Char('D') ? 0 : 19;
      extraFixada = true;
      nfe_.QuebraLinhas(DescricaoItemDanfe().split(QLatin1Char('\n')));
    }
    GravaLinhasItemDanfe(pagina, false, nfe_.LinhasQuebradas);
  };
  if (nfe_.XML().ItensAgrupados) {
    for (const nfexml::TGrupoItens& g : nfe_.XML().memAgrupaITE) {
      // Finds the item row that stands for the group by its sequence number. A group without a row
      // stops the print, since skipping it would leave products out of the DANFE.
      const QVariantMap* linha = nullptr;
      for (const QVariantMap& l : nfe_.XML().Contexto.Itens)
        if (conv::Inteiro(l, "SEQUENCIA") == g.Sequencia) linha = &l;
      if (!linha)
        throw Exception(
            QStringLiteral("Nro.Único: \"%1\". Sequencia: %2. Erro no agrupamento de produtos da NF-e (DANFE).")
                .arg(nuNota)
                .arg(g.Sequencia));
      trata(*linha, &g);
    }
  } else {
    for (const QVariantMap& l : nfe_.XML().Contexto.Itens) trata(l, nullptr);
  }
  // Tested only after the last item, when it is certain that nothing went to the second table.
  Danfe.UmaPagina = memNotaPag2->RecordCount() == 0;
}

// Writes the lines of the current item to one page's table. For a split item it is called twice,
// and dividido tells it that the lines are only a part, so that the values and the end mark each
// appear once.
void TDanfeNFe::GravaLinhasItemDanfe(int pagina, bool dividido, const QStringList& linhas) {
  using namespace itensDanfe;
  using nfexml::Decimal;
  db::MemoryTable& t = pagina == 1 ? *memNotaPag1 : *memNotaPag2;
  const QVariantMap& l = nfe_.XML().ItemAtual.Linha;
  const qint64 seq = conv::Inteiro(l, "SEQUENCIA");
  const QVariantMap& produto = nfe_.XML().Contexto.Produtos.value(conv::Inteiro(l, "CODPROD"));
  // False only for the remainder of a split item, whose values already stand on the first page. An
  // undivided item on page 2 does carry its values.
  const bool comValores = !(dividido && pagina == 2);
  const int codTrib = static_cast<int>(conv::Inteiro(l, "CODTRIB"));
  const bool simplesEmpresa = conv::Texto(*nfe_.queTSIEmp, "SIMPLES") == QLatin1String("S");
  for (int i = 0; i < linhas.size(); ++i) {
    t.Append();
    QString descricao = linhas.at(i);
    // The limit applies after wrapping, so characters beyond it are dropped and do not move to
    // another line. Zero or less means no limit.
    if (nfe_.Config.LarguraDescricaoDanfe > 0) descricao = descricao.left(nfe_.Config.LarguraDescricaoDanfe);
    t.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(descricao);
    // NUMLINHA is 1 on an item's last line and 0 on the others. An item split 3 and 2 gets 0, 0, 0
    // on the first page and 0, 1 on the second.
    const bool ultima = i == linhas.size() - 1 && !(dividido && pagina == 1);
    t.FieldByName(QStringLiteral("NUMLINHA")).SetAsInteger(ultima ? 1 : 0);
    if (i == 0 && comValores) {
      QString origem = conv::Texto(produto, "ORIGPROD"), cst;
      // A service has neither origin nor tax code, so both stay empty.
      if (nfe_.XML().ItemAtual.Servico) {
        origem.clear();
      } else if (nfe_.XML().MarcaSimplesNacional) {
        const nfexml::TImpostoItem sn = nfe_.XML().AbreImpostosItem(seq, 1, 0, true);
        // The code is padded to three digits, and "400" stands in when the item has no tax row or
        // the row has no code.
        cst = sn.Existe && !sn.CSTNulo ? QStringLiteral("%1").arg(sn.CST, 3, 10, QLatin1Char('0')) : QStringLiteral("400");
      } else {
        // Padded to two digits, so code 0 prints as "00".
        cst = QStringLiteral("%1").arg(codTrib, 2, 10, QLatin1Char('0'));
      }
      // The code the NF-e gives the item (its own number when it has none).
      const QString codigo = sintegra::CodigoProdutoItem(conv::Texto(l, "PRODUTONFE"), conv::Inteiro(l, "CODPROD"));
      t.FieldByName(QStringLiteral("CODPROD")).SetAsString(codigo);
      // One long code is enough for the whole print. The flag is only raised here, and
      // PreparaItensDanfe lowers it for the next print.
      if (codigo.size() > 10) Danfe.CodigoLongo = true;
      t.FieldByName(QStringLiteral("NCW")).SetAsString(nfe_.XML().NCMDoItem());
      t.FieldByName(QStringLiteral("CFOP")).SetAsInteger(conv::Inteiro(l, "CODCFO"));
      t.FieldByName(QStringLiteral("UNIDADE")).SetAsString(nfe_.XML().ItemAtual.UnidadeComercial);
      const int decQtd = static_cast<int>(conv::Inteiro(produto, "DECQTD"));
      const int decVlr = static_cast<int>(conv::Inteiro(produto, "DECVLR"));
      // The product's own number of places wins over the general mask: 3 gives "#,##0.000". It is
      // capped at 4 for quantities and, below, at 10 for unit values, where 5 gives "#,##0.00###".
      const QString mascaraQtd = decQtd > 0 ? CortaMascara(QStringLiteral("#,##0.0000"), std::min(decQtd, 4))
                                            : Danfe.MascaraQuantidade;
      const QString mascaraVlr = decVlr > 0 ? CortaMascara(QStringLiteral("#,##0.00########"), std::min(decVlr, 10))
                                            : Danfe.MascaraValor;
      const bool kit = nfe_.XML().ItemAtual.Kit;
      t.FieldByName(QStringLiteral("QUANTIDADE"))
          .SetAsString(os::FormatFloat(mascaraQtd, kit ? 0 : nfe_.XML().ItemAtual.QtdComercial.Valor()));
      t.FieldByName(QStringLiteral("VALORUNITARIO"))
          .SetAsString(os::FormatFloat(mascaraVlr, kit ? 0 : nfe_.XML().ItemAtual.PrecoUnitario.Valor()));
      Decimal total = nfe_.XML().ItemAtual.Total,
              desconto = nfe_.XML().ItemAtual.Desconto + nfe_.XML().ItemAtual.ReducaoBase;
      Decimal perc = nfexml::Dec(l, "PERCDESC");
      if (nfe_.XML().MarcaJurosItens) {
        // The interest is added to both the total and the discount, so the net does not change: a
        // total of 100 with discount 5 and interest 2 prints 102 and 7, still 95 net.
        total = nfe_.XML().ItemAtual.Total + nfe_.XML().ItemAtual.Juros;
        desconto = nfe_.XML().ItemAtual.Desconto + nfe_.XML().ItemAtual.ReducaoBase + nfe_.XML().ItemAtual.Juros;
      } else if (TDmTSI::UsaVlrLiqItemNFe(QStringLiteral("55"),
                                          conv::Texto(nfe_.XML().Contexto.Empresa, "VLRLIQITEMNFE"),
                                          conv::Texto(*nfe_.queTGFCAB, "VLRLIQITEMNFE"))) {
        // Here the total is printed net, so the discount and its rate are cleared below to keep
        // them from being taken off twice by a reader. A total of 100 with discount 10 prints 90
        // and no discount.
        total = nfe_.XML().ItemAtual.Total - nfe_.XML().ItemAtual.Desconto - nfe_.XML().ItemAtual.ReducaoBase;
        // For a customer with a SUFRAMA code, and with this setting on, the values of taxes 6 and
        // 7 also come off the net total.
        if (nfe_.Config.ProdutoSemPIS && !conv::Texto(nfe_.XML().Contexto.Complemento, "CODSUFRAMA").isEmpty())
          total = total - nfe_.XML().AbreImpostosItem(seq, 6, 0, false).Valor -
                  nfe_.XML().AbreImpostosItem(seq, 7, 0, false).Valor;
        desconto = Decimal();
        perc = Decimal();
      }
      // Done after the branches above, so a kit shows zero whichever of them worked out the
      // amounts.
      if (kit) total = desconto = Decimal();
      t.FieldByName(QStringLiteral("VALORTOTAL")).SetAsDecimal(total);
      t.FieldByName(QStringLiteral("VLRDESC")).SetAsDecimal(desconto);
      t.FieldByName(QStringLiteral("PERCDESC")).SetAsDecimal(perc);
      Decimal base, icms, aliq, baseST, st, ipi, aliqIPI;
      // These codes print no ICMS base, value or rate.
      const bool semAliquota = codTrib == 40 || codTrib == 41 || codTrib == 50 || codTrib == 60;
      if (!simplesEmpresa) {
        // Only the rate is shown in this case, with base and value left at zero. It is tested
        // before the tax code, which is why the rate may have to be cleared further down.
        if (nfe_.XML().SuframaSemICMS()) {
          aliq = nfexml::Dec(l, "ALIQICMS");
        } else if (codTrib != 30 && !semAliquota) {
          const nfexml::TImpostoItem i1 = nfe_.XML().AbreImpostosItem(seq, 1, 0, false);
          base = i1.BaseRed;
          icms = i1.Valor;
          aliq = i1.Aliquota;
        }
      } else if (nfe_.XML().MarcaSimplesNacional) {
        const nfexml::TImpostoItem sn = nfe_.XML().AbreImpostosItem(seq, 1, 0, true);
        // Under Simples Nacional the ICMS amounts appear only for code "900" with a value other
        // than zero and an operation type marked "S". Otherwise they stay at zero and add nothing
        // to the tax box.
        if (cst == QLatin1String("900") && !sn.Valor.Zero() &&
            conv::Texto(*nfe_.queTGFTOP, "DIGINFIMPORTA") == QLatin1String("S")) {
          base = sn.BaseRed;
          icms = sn.Valor;
          aliq = sn.Aliquota;
        }
      } else if (!nfe_.XML().ItemAtual.Servico && codTrib != 30 && codTrib != 60) {
        // Applies to a Simples company whose note is not marked as Simples Nacional. Services and
        // codes 30 and 60 keep what was set above. It works because the CST field is written only
        // after these branches.
        cst = QStringLiteral("41");
      }
      // Takes back the rate that the SUFRAMA branch read without looking at the tax code.
      if (!nfe_.XML().MarcaSimplesNacional && semAliquota) aliq = Decimal();
      // Only these four codes carry substitution amounts, and a kit carries none. For code 30 they
      // are the only ICMS amounts printed.
      if (!kit && (codTrib == 10 || codTrib == 30 || codTrib == 70 || codTrib == 90)) {
        const nfexml::TImpostoItem i2 = nfe_.XML().AbreImpostosItem(seq, 2, 0, false);
        baseST = i2.BaseRed;
        st = i2.Valor;
      }
      const qint64 cstIPI = conv::Inteiro(l, "CSTIPI");
      // The null test is needed because 0 is itself an accepted code, and an item without a code
      // must not pass for it.
      if (!nfexml::Nulo(l, "CSTIPI") && (cstIPI == 0 || cstIPI == 49 || cstIPI == 50 || cstIPI == 99)) {
        const nfexml::TImpostoItem i3 = nfe_.XML().AbreImpostosItem(seq, 3, 0, false);
        ipi = i3.Valor;
        aliqIPI = i3.Aliquota;
      }
      t.FieldByName(QStringLiteral("ORIGPROD")).SetAsString(origem);
      t.FieldByName(QStringLiteral("CST")).SetAsString(cst);
      t.FieldByName(QStringLiteral("BCICMS")).SetAsDecimal(base);
      t.FieldByName(QStringLiteral("VALORICMS")).SetAsDecimal(icms);
      t.FieldByName(QStringLiteral("ALIQICMS")).SetAsDecimal(aliq);
      t.FieldByName(QStringLiteral("BCICMSST")).SetAsDecimal(baseST);
      t.FieldByName(QStringLiteral("VALORICMSST")).SetAsDecimal(st);
      t.FieldByName(QStringLiteral("VALORIPI")).SetAsDecimal(ipi);
      t.FieldByName(QStringLiteral("ALIQIPI")).SetAsDecimal(aliqIPI);
      // Added inside the block for the first line with values, so an item counts once however many
      // lines it takes or if it is split between pages.
      TotaisDanfe.BaseICMS += base;
      TotaisDanfe.ICMS += icms;
      TotaisDanfe.BaseST += baseST;
      TotaisDanfe.ST += st;
    }
    // Posted line by line, since PreparaItensDanfe measures the space left on the first page by
    // the table's record count.
    t.Post();
  }
}
