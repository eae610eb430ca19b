// The note header's letter-to-settings model: families, titles and partner
// filters per letter, settings read at creation, inspector lines removed by
// letter and settings, labels, entries, and the rights of each letter's form
// key through the menu model and PegaAcessoForm.
#include <gtest/gtest.h>

#include <QSet>

#include "base/forms/dmCamposAdicionais.h"
#include "base/security/modeloMenu.h"
#include "platform/db/Catalogue.h"
#include "base/security/permissoes.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "base/servicos/frmFCAcompNF.h"
#include "base/servicos/frmFCNotaModal.h"
#include "base/servicos/frmNotaFinanceiro.h"
#include "base/servicos/frmNotaItens.h"
#include "base/servicos/frmTiposDeNegociacao.h"
#include "commercial/noteheader/resumoLetras.h"
#include "tests/notes/MotorNotasTest.h"

namespace resumoletras_test {

// Builds the expected lists from UTF-8 literals. Comparisons with EXPECT_EQ are sensitive to
// order, so the items must be written in the order the code under test produces them.
QStringList L(std::initializer_list<const char*> itens) {
  QStringList l;
  for (const char* i : itens) l << QString::fromUtf8(i);
  return l;
}

// ---- letters ----------------------------------------------------------------------------

TEST(ResumoLetras, FamiliasTitulosEFiltroPorLetra) {
  // One row per letter, in the order LetrasResumo gives them. A family is on when its character
  // appears in the string, so "c$f" means purchase side, cost side and an order that can be
  // billed, and an empty string means no family at all.
  const struct {
    char letra;
    const char* familias;  // c purchase, v sales, r requisition, $ cost, f bills
    // Zero stands for "no such letter" and is compared with a null QChar.
    char fatura, relacionada;
    const char* titulo;
    TCorTitulo cor;
    const char* filtro;  // F suppliers, C customers, A both
  } casos[] = {
      {'C', "c$", 0, 'O', "Nota ", TCorTitulo::Padrao, "F"},
      {'E', "c$", 0, 0, "Devolução ", TCorTitulo::Amarelo, "A"},
      {'O', "c$f", 'C', 0, "Pedido ", TCorTitulo::Branco, "F"},
      {'D', "v$", 0, 0, "Devolução ", TCorTitulo::Amarelo, "A"},
      {'P', "vf", 'V', 0, "Pedido ", TCorTitulo::Branco, "C"},
      {'V', "v", 0, 'P', "Nota ", TCorTitulo::Padrao, "C"},
      {'J', "rf", 'Q', 0, "Pedido de Requisição ", TCorTitulo::Padrao, "A"},
      {'L', "r", 0, 0, "Devolução de Requisição ", TCorTitulo::Padrao, "A"},
      {'Q', "r", 0, 'L', "Requisição ", TCorTitulo::Padrao, "A"},
      {'T', "$", 0, 0, "Transferência ", TCorTitulo::Padrao, "A"},
      {'N', "$", 0, 0, "Entrada de Safra ", TCorTitulo::Padrao, "C"},
      {'Z', "", 0, 0, "Modelo ", TCorTitulo::Padrao, "C"},
      {'8', "", 0, 0, "Pedido de Safra ", TCorTitulo::Branco, "C"},
      {'1', "", 0, 0, "NF Depósito ", TCorTitulo::Padrao, "C"},
      {'2', "", 0, 0, "Pedido de devolução ", TCorTitulo::Amarelo, "C"},
      {'3', "", 0, 0, "Devolução de Safra ", TCorTitulo::Padrao, "C"},
      {'4', "", 0, 0, "Faturamento ", TCorTitulo::Padrao, "C"},
      {'K', "", 0, 0, "Pedido de Transferência ", TCorTitulo::Padrao, "C"},
      {'M', "", 0, 0, "Devolução de Transf. ", TCorTitulo::Padrao, "C"},
  };
  // The exact SQL fragments are compared, spaces included; the first two end in a blank and the
  // third does not.
  const QMap<QString, QString> filtros{{"F", "AND FORNECEDOR = 'S' "},
                                       {"C", "AND CLIENTE = 'S' "},
                                       {"A", "AND (FORNECEDOR = 'S' OR CLIENTE = 'S')"}};
  QString vistas;
  for (const auto& c : casos) {
    const QChar letra = QLatin1Char(c.letra);
    // Collects the letters in table order for the comparison with LetrasResumo after the loop.
    vistas += letra;
    const TLetraResumo l = LetraResumo(letra);
    const QString f = QLatin1String(c.familias);
    SCOPED_TRACE(c.letra);
    EXPECT_EQ(l.LadoCompra, f.contains('c'));
    EXPECT_EQ(l.LadoVenda, f.contains('v'));
    EXPECT_EQ(l.LadoRequisicao, f.contains('r'));
    EXPECT_EQ(l.LadoCusto, f.contains('$'));
    EXPECT_EQ(l.PedidoComFaturamento, f.contains('f'));
    // For example, P is billed into V, O into C and J into Q; letters that are not billed must
    // return a null QChar and not a character zero taken from the table.
    EXPECT_EQ(l.LetraFaturamento, c.fatura ? QChar(QLatin1Char(c.fatura)) : QChar());
    EXPECT_EQ(l.LetraRelacionada, c.relacionada ? QChar(QLatin1Char(c.relacionada)) : QChar());
    EXPECT_EQ(l.Titulo, QString::fromUtf8(c.titulo));
    EXPECT_EQ(l.Cor, c.cor);
    EXPECT_EQ(FiltroParceiroResumo(l), filtros.value(QLatin1String(c.filtro)));
    // The class name is also the form key used for rights: P gives TfrmResumoP.
    EXPECT_EQ(ClasseResumo(letra), QStringLiteral("TfrmResumo") + letra);
  }
  // Fails when a letter is added to LetrasResumo without a row here, or when the order differs, so
  // the table cannot fall behind unnoticed.
  EXPECT_EQ(vistas, LetrasResumo());
  // A letter no header is made for (R is a receipt) has no family or title.
  const TLetraResumo r = LetraResumo(QLatin1Char('R'));
  // An unknown letter must yield an empty description instead of an error, so callers have to test
  // for it themselves.
  EXPECT_FALSE(r.LadoCompra || r.LadoVenda || r.LadoRequisicao || r.LadoCusto);
  EXPECT_TRUE(r.Titulo.isEmpty());
}

// Both calls pass the letter P, so the difference comes from the container's name alone: "sbxP"
// leads to the Pdbi names and "sbxHHInsumo" to the HH names. The order is always header, totals,
// taxes, transport.
TEST(ResumoLetras, ChavesDosInspetores) {
  EXPECT_EQ(ChavesInspetoresResumo(QLatin1Char('P'), QStringLiteral("sbxP")),
            L({"PdbiCab", "PdbiTotais", "PdbiImpostos", "PdbiTransporte"}));
  EXPECT_EQ(ChavesInspetoresResumo(QLatin1Char('P'), QStringLiteral("sbxHHInsumo")),
            L({"HHCab", "HHTotais", "HHImpostos", "HHTransporte"}));
}

// ---- inspector lines ------------------------------------------------------------------------

// Settings as a header with nothing configured reads them.
TParamResumo ParamPadrao() { return TParamResumo{}; }

// Cab, Totais, Impostos and Transporte name the lines to remove, so contains() being true means
// the line is gone from the inspector. CamposLiberados, CamposVisiveis and CamposSomenteLeitura
// work the other way round and name fields that receive a state.
TEST(ResumoLetras, LinhasRemovidasDeCompraRequisicaoEModelo) {
  const TParamResumo p = ParamPadrao();
  const TContextoResumo ctx;

  // Purchase note: the transport-document tab stays, the load sequence goes,
  // the freight-order number and the buyer line stay.
  const TLinhasResumo c = LinhasResumo(LetraResumo(QLatin1Char('C')), p, ctx);
  EXPECT_FALSE(c.AbaDocTransporteOculta);
  EXPECT_FALSE(c.BotaoImpostosOculto);
  EXPECT_TRUE(c.Transporte.contains("SEQCARGA"));
  EXPECT_FALSE(c.Cab.contains("NUNOTAPEDFRET"));
  EXPECT_TRUE(c.Cab.contains("CODUSUCOMPRADOR"));  // C is not among J, Q, P, V
  EXPECT_FALSE(c.Totais.contains("PercDesc"));      // purchase side keeps it
  EXPECT_TRUE(c.Transporte.contains("CODPARCREMETENTE"));
  // The whole list is compared, so a field released in addition, or in another order, also fails.
  EXPECT_EQ(c.CamposLiberados, L({"NROGAR", "CODPRODPERMUTA", "TOTDISPDESC"}));

  // Requisition: taxes button hidden, the fourteen totals lines, seller and
  // commission gone, the employee lines kept.
  const TLinhasResumo q = LinhasResumo(LetraResumo(QLatin1Char('Q')), p, ctx);
  // For a requisition both the taxes button and the transport-document tab are hidden, whereas the
  // purchase note above keeps both.
  EXPECT_TRUE(q.BotaoImpostosOculto);
  EXPECT_TRUE(q.AbaDocTransporteOculta);
  const QStringList quatorze = L({"VLRSEG", "VLRDESTAQUE", "VLRVENDOR", "VLRJURO", "VLROUTROS", "VLRDESCSERV",
                                  "VLRDESCTOT", "VLREMB", "IPIEMB", "TIPIPIEMB", "VENCIPI", "PercDesc", "TOTALREC",
                                  "TROCO"});
  // Names the missing line in the failure message, since the loop would otherwise report the same
  // source line for each of them.
  for (const QString& linha : quatorze) EXPECT_TRUE(q.Totais.contains(linha)) << linha.toStdString();
  // PercDesc is removable by its own setting as well as by the requisition rule, and must still be
  // listed once.
  EXPECT_EQ(q.Totais.count("PercDesc"), 1);
  EXPECT_TRUE(q.Cab.contains("COMISSAO") && q.Cab.contains("CODVEND") && q.Cab.contains("HRENTSAI"));
  EXPECT_FALSE(q.Cab.contains("CODEMPFUNC") || q.Cab.contains("CODFUNC"));
  EXPECT_FALSE(q.Cab.contains("CODUSUCOMPRADOR"));

  // Model: no date lines, the header inspector's menu off; CODAGENDA once.
  const TLinhasResumo z = LinhasResumo(LetraResumo(QLatin1Char('Z')), p, ctx);
  for (const char* d : {"DTMOV", "HRMOV", "DTNEG", "DTVAL", "DTENTSAI", "DTFATUR", "KMVEICULO", "CODAGENDA"})
    EXPECT_TRUE(z.Cab.contains(QLatin1String(d))) << d;
  // A line that more than one rule can remove must not be entered twice in the list.
  EXPECT_EQ(z.Cab.count("CODAGENDA"), 1);
  // Two separate flags: this one turns off the menu of the header inspector alone, the next one
  // that of all inspectors, which depends on the special right.
  EXPECT_TRUE(z.MenuInspetorCabDesligado);
  EXPECT_FALSE(z.MenuInspetoresDesligado);
  // No other letter loses its dates.
  EXPECT_FALSE(LinhasResumo(LetraResumo(QLatin1Char('P')), p, ctx).Cab.contains("DTNEG"));
}

// Each row starts from default settings and context, changes at most a few values, and checks one
// line of one inspector. Keeping the change that small ties a failure to a single rule.
TEST(ResumoLetras, LinhasQueOsParametrosDecidem) {
  const TContextoResumo ctx;
  struct Caso {
    const char* nome;
    char letra;
    // Receives the row's own copies of settings and context, so it can change them freely.
    std::function<void(TParamResumo&, TContextoResumo&)> ajusta;
    const char* inspetor;  // c, t, i, r (transport)
    const char* linha;
    // True when the line must be missing from the inspector; false rows matter as much, because
    // they prove that a setting brings the line back.
    bool removida;
  };
  // For rows that test the defaults as they are.
  auto nada = [](TParamResumo&, TContextoResumo&) {};
  // Many rows come in pairs that differ only in the setting: with FreteDescMax at 0 the line
  // FRETEVLRNEGOC is removed, with 5 it stays. Others keep the setting and change the letter:
  // InfoMedRed shows CODPARCREDESPACHO on V but not on C. IRFRETIDO has two independent ways to
  // stay, Funrural or raw-material pricing.
  const Caso casos[] = {
      {"freight details off", 'V', nada, "r", "FRETEVLRNEGOC", true},
      {"freight details on", 'V', [](TParamResumo& p, TContextoResumo&) { p.FreteDescMax = 5; }, "r",
       "FRETEVLRNEGOC", false},
      {"no Funrural", 'C', nada, "i", "IRFRETIDO", true},
      {"Funrural", 'C', [](TParamResumo& p, TContextoResumo&) { p.TemFunrural = true; }, "i", "IRFRETIDO", false},
      {"raw-material pricing", 'C', [](TParamResumo& p, TContextoResumo&) { p.ModoPrecoMP = true; }, "i",
       "IRFRETIDO", false},
      {"percentage discount off", 'P', [](TParamResumo& p, TContextoResumo&) { p.PercDescPe = false; }, "t",
       "PercDesc", true},
      {"percentage discount off, purchase", 'O', [](TParamResumo& p, TContextoResumo&) { p.PercDescPe = false; },
       "t", "PercDesc", false},
      {"doctor off", 'V', nada, "c", "CODPARCREDESPACHO", true},
      {"doctor on", 'V', [](TParamResumo& p, TContextoResumo&) { p.InfoMedRed = true; }, "c", "CODPARCREDESPACHO",
       false},
      {"doctor on, purchase", 'C', [](TParamResumo& p, TContextoResumo&) { p.InfoMedRed = true; }, "c",
       "CODPARCREDESPACHO", true},
      {"no FOB discount", 'P', nada, "c", "CIF_FOB", true},
      {"FOB discount", 'P', [](TParamResumo& p, TContextoResumo&) { p.PercDescFob = true; }, "c", "CIF_FOB", false},
      {"margins off Oracle", 'P', [](TParamResumo& p, TContextoResumo&) { p.ExibRentNotaCac = true; }, "t",
       "MARGEM1", true},
      {"margins on Oracle", 'P',
       [](TParamResumo& p, TContextoResumo& c) {
         // The margins need both conditions. The row before this one sets only the setting and
         // still loses MARGEM1.
         p.ExibRentNotaCac = true;
         c.BancoOracle = true;
       },
       "t", "MARGEM1", false},
      {"no IPI", 'V', [](TParamResumo&, TContextoResumo& c) { c.TemIPI = false; }, "i", "VLRIPI", true},
      {"available discount", 'P', [](TParamResumo& p, TContextoResumo&) { p.DescBasePeNota = 3; }, "t",
       "TOTDISPDESC", false},
      {"AD_RETORNO outside D", 'P', [](TParamResumo&, TContextoResumo& c) { c.TemCampoADRetorno = true; }, "c",
       "AD_RETORNO", true},
      {"AD_RETORNO on D", 'D', [](TParamResumo&, TContextoResumo& c) { c.TemCampoADRetorno = true; }, "c",
       "AD_RETORNO", false},
      {"compensation off", 'P', nada, "c", "calVlrComp", true},
      {"compensation on", 'P', [](TParamResumo& p, TContextoResumo&) { p.AvisosCompensacao = true; }, "c",
       "calVlrComp", false},
      {"transfer freight off", 'C', nada, "r", "VLRFRETECPL", true},
      {"transfer freight on", 'C', [](TParamResumo& p, TContextoResumo&) { p.TopNfTrans = 9; }, "r", "VLRFRETECPL",
       false},
      {"CN48 off", 'C', nada, "r", "OCCN48", true},
      {"services discount, raw-material sales", 'V',
       [](TParamResumo& p, TContextoResumo&) { p.ModoPrecoMP = true; }, "t", "VLRDESCSERV", true},
      {"services discount, sales", 'V', nada, "t", "VLRDESCSERV", false},
      {"exit time, transfer", 'T', nada, "c", "HRENTSAI", false},
      {"exit time, harvest entry", 'N', nada, "c", "HRENTSAI", true},
      {"delivery forecast, O", 'O', nada, "c", "DTPREVENT", false},
      {"delivery forecast, V", 'V', nada, "c", "DTPREVENT", true},
  };
  for (const Caso& k : casos) {
    // Fresh copies for each row, so an adjustment cannot leak into the next case.
    TParamResumo p = ParamPadrao();
    TContextoResumo c = ctx;
    k.ajusta(p, c);
    const TLinhasResumo r = LinhasResumo(LetraResumo(QLatin1Char(k.letra)), p, c);
    // The last branch takes whatever is not c, t or i, so a mistyped inspector code would silently
    // test the transport list.
    const QStringList& lista = *k.inspetor == 'c'   ? r.Cab
                               : *k.inspetor == 't' ? r.Totais
                               : *k.inspetor == 'i' ? r.Impostos
                                                    : r.Transporte;
    // Compares presence with the expected flag, which covers removed and kept lines in one check;
    // the row's name identifies the case.
    EXPECT_EQ(lista.contains(QLatin1String(k.linha)), k.removida) << k.nome;
  }
  // Fields shown and made read-only by settings.
  TParamResumo desBh = ParamPadrao();
  // The field needs both the setting and the letter: O shows it with InfDesBh on, Q does not, and
  // O does not with the setting off.
  desBh.InfDesBh = true;
  EXPECT_TRUE(LinhasResumo(LetraResumo(QLatin1Char('O')), desBh, ctx).CamposVisiveis.contains("SERIENFDES"));
  EXPECT_FALSE(LinhasResumo(LetraResumo(QLatin1Char('Q')), desBh, ctx).CamposVisiveis.contains("SERIENFDES"));
  EXPECT_FALSE(LinhasResumo(LetraResumo(QLatin1Char('O')), ParamPadrao(), ctx).CamposVisiveis.contains("SERIENFDES"));
  // The total discount is read-only by default; DescTot on, as below, leaves V with no read-only
  // field at all.
  EXPECT_TRUE(
      LinhasResumo(LetraResumo(QLatin1Char('V')), ParamPadrao(), ctx).CamposSomenteLeitura.contains("VLRDESCTOT"));
  TParamResumo descTot = ParamPadrao();
  descTot.DescTot = true;
  EXPECT_TRUE(LinhasResumo(LetraResumo(QLatin1Char('V')), descTot, ctx).CamposSomenteLeitura.isEmpty());
  // Without the special right every inspector loses its menu.
  TContextoResumo semEspeciais;
  // Only the right changes here, so the flag cannot come from the letter or the settings.
  semEspeciais.PodeEspeciais = false;
  EXPECT_TRUE(LinhasResumo(LetraResumo(QLatin1Char('V')), ParamPadrao(), semEspeciais).MenuInspetoresDesligado);
}

// ---- labels and entries ---------------------------------------------------------------------------

TEST(ResumoLetras, Rotulos) {
  // The settings are shared by all letters of this test and extended halfway, so each block sees
  // what the earlier ones set. Campos holds only labels that replace the form's own; a key that is
  // absent means the original caption stays.
  TParamResumo p = ParamPadrao();
  p.DescrDtValPvda = QStringLiteral("Validade");
  p.TemFunrural = true;
  TContextoResumo ctx;
  ctx.DescrSite = QString();  // blank: "Site"
  const TRotulosResumo pv = RotulosResumo(LetraResumo(QLatin1Char('P')), p, ctx);
  // DescrDtValPvda renames DTVAL for P. The same settings give O no DTVAL entry, as checked below.
  EXPECT_EQ(pv.Campos.value("DTVAL"), "Validade");
  EXPECT_EQ(pv.Campos.value("CODTIPVENDA"), QStringLiteral("Tipo de Negociação (*)"));
  EXPECT_EQ(pv.Campos.value("IRFRETIDO"), "Funrural Retido");
  EXPECT_EQ(pv.Campos.value("CODSITE"), QStringLiteral("Cód.Site"));
  EXPECT_TRUE(pv.ParceiroObrigatorio);
  // On P the seller line keeps its caption; on C the same field becomes "Comprador".
  EXPECT_FALSE(pv.Campos.contains("CODVEND"));
  // The O label comes from its own key only.
  EXPECT_FALSE(RotulosResumo(LetraResumo(QLatin1Char('O')), p, ctx).Campos.contains("DTVAL"));

  // The site's name goes into each label built from it: "Obra" gives "Nome Obra", while the blank
  // above fell back to "Site" and gave "Cód.Site".
  ctx.DescrSite = QStringLiteral("Obra");
  const TRotulosResumo t = RotulosResumo(LetraResumo(QLatin1Char('T')), p, ctx);
  // A transfer names the other company as destination, and its partner is optional, unlike that of
  // the order above.
  EXPECT_EQ(t.Campos.value("CODEMPNEGOC"), "Empresa Destino");
  EXPECT_EQ(t.Campos.value("CODPARC"), "Parceiro");
  EXPECT_FALSE(t.ParceiroObrigatorio);
  EXPECT_EQ(t.Campos.value("site:nome"), "Nome Obra");
  EXPECT_EQ(RotulosResumo(LetraResumo(QLatin1Char('C')), p, ctx).Campos.value("CODVEND"), "Comprador");

  p.InfoMedRed = true;
  const TRotulosResumo v = RotulosResumo(LetraResumo(QLatin1Char('V')), p, ctx);
  EXPECT_EQ(v.Campos.value("CODPARCREDESPACHO"), QStringLiteral("Médico"));
  // InfoMedRed turns the redispatch partner into the doctor on V and makes it required there; O
  // with the same settings is not affected.
  EXPECT_TRUE(v.MedicoObrigatorio && v.CondicaoMedicoAtiva);
  EXPECT_FALSE(RotulosResumo(LetraResumo(QLatin1Char('O')), p, ctx).MedicoObrigatorio);
}

TEST(ResumoLetras, EntradasPorLetraEDireitoDaOutraLetra) {
  const TParamResumo p = ParamPadrao();
  const TContextoResumo ctx;
  // podeEm lists the letters on which the user may insert notes, such as "V". It feeds the
  // callback through which the entries ask for the right on another letter, so no user or database
  // is needed.
  auto entradas = [&](char letra, const TParamResumo& par, const QString& podeEm) {
    return EntradasResumo(LetraResumo(QLatin1Char(letra)), par, ctx,
                          [podeEm](QChar outra) { return podeEm.contains(outra); });
  };

  // Entries are looked up by their original caption or button name even when the letter changes
  // the caption shown. Existe, Visivel and Habilitado are separate: an entry can exist and stay
  // hidden, or be shown and disabled.
  const auto c = entradas('C', p, "O");
  EXPECT_TRUE(c.value(QStringLiteral("Importar XML de Nota Fiscal Eletrônica...")).Visivel);
  EXPECT_TRUE(c.value("Ligar a Nota com Pedidos").Habilitado);
  EXPECT_TRUE(c.value("Desligar a Nota dos Pedidos").Habilitado);
  EXPECT_FALSE(c.value("Transformar Pedido em Nota").Visivel);  // only P and V transform
  EXPECT_TRUE(c.value("Calcular &Frete / Valor Manual").Existe);
  // Found under the original caption, shown under a shorter one on the purchase note.
  EXPECT_EQ(c.value("Financeiro de Outros Fretes...").Caption, "Financeiro de Fretes...");
  EXPECT_TRUE(c.value("btnRecalculaCustos").Existe);
  EXPECT_FALSE(c.value("btnExpedicao").Existe);  // BOTAOEXPED off
  EXPECT_TRUE(c.value("btnRateio").Visivel);

  // P: order printing, billing into V and the transformation follow the
  // right to insert V notes; no cost button; no freight calculation.
  const auto pComDireito = entradas('P', p, "V");
  EXPECT_EQ(pComDireito.value("Imprimir nota...").Caption, "Imprimir pedido...");
  EXPECT_TRUE(pComDireito.value("Faturar &Direto (com emissão da nota)...").Visivel);
  EXPECT_TRUE(pComDireito.value("Transformar Pedido em Nota").Visivel);
  EXPECT_FALSE(pComDireito.value("btnRecalculaCustos").Existe);
  EXPECT_FALSE(pComDireito.value("Calcular &Frete / Valor Manual").Existe);
  EXPECT_FALSE(pComDireito.value("Importar XML de Nota Fiscal Eletrônica...").Visivel);
  EXPECT_FALSE(pComDireito.value("Financeiro de Outros Fretes...").Existe);
  EXPECT_FALSE(pComDireito.value("Ligar a Nota com Pedidos").Habilitado);
  // An empty list grants nothing: billing and transformation disappear although the letter and
  // settings are the same.
  const auto pSemDireito = entradas('P', p, "");
  EXPECT_FALSE(pSemDireito.value("Faturar &Direto (com emissão da nota)...").Visivel);
  EXPECT_FALSE(pSemDireito.value("Transformar Pedido em Nota").Visivel);
  // V transforms into an order, by the right on P.
  const auto v = entradas('V', p, "P");
  // The key still says "Pedido em Nota", while the caption is reversed because V goes the other
  // way, into an order.
  EXPECT_TRUE(v.value("Transformar Pedido em Nota").Visivel);
  EXPECT_EQ(v.value("Transformar Pedido em Nota").Caption, "Transformar Nota em Pedido");
  EXPECT_FALSE(v.value("Faturar &Direto (com emissão da nota)...").Visivel);

  // Returns: consignment links only with their TOPs, under their captions.
  EXPECT_FALSE(entradas('E', p, "").value("Ligar a Nota com Pedidos").Habilitado);
  // With TopConsigC empty, as in the line before, the link entry is disabled on E. Filling it with
  // "12" enables the entry and gives it the consignment captions.
  TParamResumo consig = p;
  consig.TopConsigC = QStringLiteral("12");
  const auto e = entradas('E', consig, "");
  EXPECT_TRUE(e.value("Ligar a Nota com Pedidos").Habilitado);
  EXPECT_EQ(e.value("Ligar a Nota com Pedidos").Caption, QStringLiteral("Ligar a Devolução com Notas de Consignação"));
  EXPECT_EQ(e.value("Desligar a Nota dos Pedidos").Caption, QStringLiteral("Desligar a Devolução das Notas"));
  EXPECT_TRUE(e.value(QStringLiteral("Compensar devolução...")).Existe);

  // Settings: the expedition button, F5 for direct billing, freight with
  // STEMBUT, compensation captions.
  TParamResumo s = p;
  s.BotaoExped = true;
  s.VordaLine = true;
  s.StEmbut = true;
  s.AvisosCompensacao = true;
  const auto ps = entradas('P', s, "V");
  EXPECT_TRUE(ps.value("btnExpedicao").Existe && ps.value("btnExpedicao").Habilitado);
  // The same settings on V leave the expedition button disabled, so BotaoExped alone is not
  // enough.
  EXPECT_FALSE(entradas('V', s, "").value("btnExpedicao").Habilitado);
  EXPECT_EQ(ps.value("Faturar &Direto (com emissão da nota)...").Atalho, "F5");
  // With VordaLine on, direct billing takes F5 and this entry's shortcut is "-".
  EXPECT_EQ(ps.value("Refazer a Quantidade de Volume...").Atalho, "-");
  // StEmbut takes the freight entry away on the sales side only; C keeps it under the same
  // settings.
  EXPECT_FALSE(entradas('V', s, "").value("Financeiro de Outros Fretes...").Existe);
  EXPECT_TRUE(entradas('C', s, "").value("Financeiro de Outros Fretes...").Existe);
  EXPECT_EQ(ps.value("Compensar financeiro...").Caption, QStringLiteral("Compensar crédito..."));
  // The caption is already changed, but on an order the entry stays hidden.
  EXPECT_FALSE(ps.value("Compensar financeiro...").Visivel);
  // Uses the earlier result with AvisosCompensacao off, where the bar-code entry must not exist.
  EXPECT_FALSE(pComDireito.value("Código de Barras para Compensação...").Existe);
}

// ---- settings read at creation ------------------------------------------------------------

class ResumoParametros : public MotorNotasTest {};

// No parameter row is inserted, so this pins what a missing key means. The two groups differ in
// the direction of the comparison, and turning one around would silently switch a setting on or
// off for installations that never stored it.
TEST_P(ResumoParametros, PadroesSemLinhasDeParametro) {
  const TParamResumo p = LeParamResumo(*dm, QLatin1Char('P'));
  // Keys compared with "N" are on when missing; the others off or empty.
  EXPECT_TRUE(p.ListaEmp && p.ValNotaConf && p.PercDescPe && p.DescPro && p.DescTroca && p.AtualEstServ &&
              p.TaxBolNot);
  EXPECT_FALSE(p.DescFob || p.PercDescFob || p.ConflitoDescFob || p.BotaoExped || p.VordaLine || p.StEmbut);
  EXPECT_EQ(p.DiasValidadePedido, 0);
  EXPECT_EQ(p.FreteDescMax, 0);
  EXPECT_TRUE(p.TransfSerie.isEmpty());
  // Every key once; the per-user Oracle key is not read elsewhere.
  EXPECT_EQ(QSet<QString>(p.Chaves.begin(), p.Chaves.end()).size(), p.Chaves.size());
  for (const char* chave : {"MOSTRAINFCONCAC", "PERCDESCPE", "FRETEDESCMAX", "CODSDOCOS", "TOPIMPETIQUETA"})
    EXPECT_TRUE(p.Chaves.contains(QLatin1String(chave))) << chave;
  // The key is left out because these tests do not read it; CODSDOCOS, below, depends on the
  // letter and is missing for Q.
  EXPECT_FALSE(p.Chaves.contains("EXIBRENTNOTACAC"));
  EXPECT_FALSE(LeParamResumo(*dm, QLatin1Char('Q')).Chaves.contains("CODSDOCOS"));
}

// All rows are written first and then read for several letters, so any difference between the
// results comes from the letter and not from the stored values.
TEST_P(ResumoParametros, ValoresPorLetraEConflitoDescFob) {
  ParamLogico("DESCFOB", "S");
  ParamLogico("PERCDESCFOB", "S");
  ParamLogico("LISTAEMP", "N");
  ParamLogico("AVISARCREDCLI", "S");
  ParamInteiro("TIPTITCREDCLI", 7);
  ParamInteiro("DIASVALPED", 15);
  Parametro("LIMCIF", {{"NUMDEC", 250.5}});
  ParamInteiro("TRANSFVENDATOP", 1100);
  ParamInteiro("TRANSFVENDAEMP", 2);
  ParamTexto("TRANSFVENDASER", "NE1");
  ParamInteiro("EDITMPSOMPRECO", 1);
  ParamLogico("DISTJURO", "S");
  ParamTexto("TOPIMPETIQUETA", "1100,1200");
  // The value has blanks around it and must come back trimmed as "12". The row is stored for user
  // 0.
  Parametro("CODSDOCOS", {{"TEXTO", " 12 "}, {"CODUSU", 0}});

  const TParamResumo p = LeParamResumo(*dm, QLatin1Char('P'));
  // Both FOB discounts: PERCDESCFOB off for this header, the message due.
  EXPECT_TRUE(p.DescFob);
  // The stored row still says S; only the value read for this header is turned off, and
  // ConflitoDescFob tells the caller to show the message.
  EXPECT_FALSE(p.PercDescFob);
  EXPECT_TRUE(p.ConflitoDescFob);
  EXPECT_EQ(QString::fromUtf8(kMsgDescFobPercDescFob),
            QStringLiteral("Parâmetros DESCFOB e PERCDESCFOB não podem ser usados simultaneamente. Desligando o "
                           "PERCDESCFOB para esta sessão."));
  EXPECT_FALSE(p.ListaEmp);
  EXPECT_TRUE(p.AvisosCompensacao);
  EXPECT_EQ(p.TipTitCompensacao, 7);
  EXPECT_EQ(p.DiasValidadePedido, 15);
  EXPECT_DOUBLE_EQ(p.MinimoCif, 250.5);
  EXPECT_EQ(p.TransfTop, 1100);
  EXPECT_EQ(p.TransfEmp, 2);
  // The stored "NE1" comes back shortened to "NE".
  EXPECT_EQ(p.TransfSerie, "NE");
  EXPECT_TRUE(p.ModoPrecoMP);
  // DISTJURO is stored as S, but EDITMPSOMPRECO is 1 and wins, so the reading order of the two
  // keys matters.
  EXPECT_FALSE(p.DistJuro);  // not in the raw-material pricing mode
  // The list is returned with a leading 0 that the stored text does not have.
  EXPECT_EQ(p.TopImpEtiqueta, "0,1100,1200");
  EXPECT_EQ(p.CodsDocOs, "12");
  EXPECT_FALSE(p.JanelaNotasParceiro);  // EXIBPEDANT 0

  // The same settings on other letters.
  const TParamResumo v = LeParamResumo(*dm, QLatin1Char('V'));
  // The validity days are read for orders of sale only, while the minimum CIF value below holds
  // for P and V and is 0 on O.
  EXPECT_EQ(v.DiasValidadePedido, 0);
  EXPECT_DOUBLE_EQ(v.MinimoCif, 250.5);
  EXPECT_EQ(v.TransfTop, 0);
  const TParamResumo o = LeParamResumo(*dm, QLatin1Char('O'));
  // AVISARCREDCLI is on, yet O ignores it because it is on the purchase side.
  EXPECT_FALSE(o.AvisosCompensacao);  // the purchase side follows AVISARDEBFOR
  EXPECT_DOUBLE_EQ(o.MinimoCif, 0);
  EXPECT_TRUE(LeParamResumo(*dm, QLatin1Char('Q')).CodsDocOs.isEmpty());

  // The partner-notes window: sales orders with EXIBPEDANT above 0 only.
  ParamInteiro("EXIBPEDANT", 3);
  EXPECT_TRUE(LeParamResumo(*dm, QLatin1Char('P')).JanelaNotasParceiro);
  EXPECT_FALSE(LeParamResumo(*dm, QLatin1Char('V')).JanelaNotasParceiro);
}

// A list key must hold a list of codes: "1100,1200" is accepted in the test above, while other
// text makes the whole reading throw instead of being passed on.
TEST_P(ResumoParametros, ChaveDeListaInvalidaRecusada) {
  ParamTexto("TOPIMPETIQUETA", "1100; DROP TABLE TGFCAB");
  EXPECT_THROW(LeParamResumo(*dm, QLatin1Char('V')), Exception);
}

DV_DB_TEST_SUITE(ResumoParametros);

// ---- context read from the database ---------------------------------------------------------

class ResumoContexto : public MotorNotasTest {
 protected:
  void TearDown() override {
    // The extra fields loaded by the test are global state, so they are released before the base
    // fixture takes its own environment down.
    LiberaCamposAdicionais();
    MotorNotasTest::TearDown();
  }
};

// Reads the context twice, first on a database without any of the features and then after adding a
// row for each. The first reading shows that the flags are false for lack of data and are not
// simply left at a default by the second.
TEST_P(ResumoContexto, IPICupomMetasAlternativosECampoExtra) {
  const TContextoResumo vazio = LeContextoResumo(*dm, LetraResumo(QLatin1Char('P')));
  EXPECT_FALSE(vazio.TemIPI || vazio.TemTOPCupomFiscal || vazio.TemIntervaloUnico || vazio.TemProdutosAlternativos ||
               vazio.TemCampoADRetorno);
  EXPECT_TRUE(vazio.PodeEspeciais);  // user 0
  EXPECT_EQ(vazio.DescrSite, "Site");
  // Drops what the first reading loaded about extra fields; otherwise the column added below could
  // go unseen.
  LiberaCamposAdicionais();

  TOP(10, "V", {{"CUPOMFISCAL", "S"}});
  TOP(20, "P");
  // The flag is for sales only, so P finds IPI and C does not.
  Produto(1, {{"TEMIPIVENDA", "S"}});
  Produto(2);
  Insere("TGFPAL", {{"CODPROD", 1}, {"CODPRODALT", 2}});
  // An active goal of single-interval budgets over the orders' TOP, and an
  // inactive one over the sales' TOP.
  Insere("TGMCFG", {{"CODMETA", 1}, {"DESCRMETA", "M1"}, {"PERIODO", 10}, {"ATIVO", "S"}});
  Insere("TGMTME", {{"CODMETA", 1}, {"CODTIPOPER", 20}});
  Insere("TGMCFG", {{"CODMETA", 2}, {"DESCRMETA", "M2"}, {"PERIODO", 10}, {"ATIVO", "N"}});
  Insere("TGMTME", {{"CODMETA", 2}, {"CODTIPOPER", 10}});
  // The header table's extra column AD_RETORNO.
  Exec("ALTER TABLE TGFCAB ADD COLUMN AD_RETORNO CHAR(1)");
  Insere("TSITAB", {{"NUTABSIS", 1}, {"CODTABELA", "TGFCAB"}, {"NOMETAB", "Notas"}});
  Insere("TSICOL", {{"NUTABSIS", 1}, {"CODCOLUNA", "AD_RETORNO"}, {"NOMECOLUNA", "Retorno"}, {"TIPO", "T"},
                    {"TAMCAMPO", 1}, {"ORDEM", 1}});
  // The table was altered behind the catalogue's back, so its stored description must be discarded
  // before the next reading. The commercial parameters are then loaded again for the same reason.
  dm->dba.Catalog().Invalidate();
  CarregarParamComerciais(true);

  const TContextoResumo p = LeContextoResumo(*dm, LetraResumo(QLatin1Char('P')));
  EXPECT_TRUE(p.TemIPI);  // sales side: TEMIPIVENDA
  EXPECT_TRUE(p.TemTOPCupomFiscal);
  EXPECT_TRUE(p.TemIntervaloUnico);
  EXPECT_TRUE(p.TemProdutosAlternativos);
  EXPECT_TRUE(p.TemCampoADRetorno);
  const TContextoResumo v = LeContextoResumo(*dm, LetraResumo(QLatin1Char('V')));
  EXPECT_FALSE(v.TemIntervaloUnico);  // its goal is inactive
  EXPECT_FALSE(LeContextoResumo(*dm, LetraResumo(QLatin1Char('C'))).TemIPI);  // no TEMIPICOMPRA
}

DV_DB_TEST_SUITE(ResumoContexto);

// ---- rights per letter ------------------------------------------------------------------------

TEST(ResumoDireitos, CodigoPorLetraNaFaixaOuDaCentral) {
  // The set keeps each code once, so its size equals the number of letters only if no two letters
  // share a code.
  QSet<int> codigos;
  for (const QChar letra : LetrasResumo()) {
    const int codigo = CodigoMenuResumo(letra);
    EXPECT_NE(codigo, 0) << letra.toLatin1();
    codigos.insert(codigo);
  }
  // Z is opened by two centrals' entries; every other letter has its own.
  EXPECT_EQ(codigos.size(), LetrasResumo().size());
  EXPECT_EQ(CodigoMenuResumo(QLatin1Char('P')), 463114);
  EXPECT_EQ(CodigoMenuResumo(QLatin1Char('Q')), 8106);
  // Zero means that no menu entry exists, in line with the empty description R gets from
  // LetraResumo.
  EXPECT_EQ(CodigoMenuResumo(QLatin1Char('R')), 0);

  // Registered in a model holding the centrals: each of ours opens its
  // letter's form key, in subsystem 8's range, and registering twice is
  // harmless.
  TModeloMenu modelo;
  RegistraTelasResumo(modelo);
  // The second call is deliberate: the comparison below expects exactly one class per code, so a
  // repeated registration would show up as a second entry.
  RegistraTelasResumo(modelo);
  for (const char letra : {'Q', 'K', 'M'}) {
    const int codigo = CodigoMenuResumo(QLatin1Char(letra));
    EXPECT_GE(codigo, 8000);
    EXPECT_LE(codigo, 8999);
    // The model keeps class names in upper case, hence the conversion before comparing.
    EXPECT_EQ(modelo.ClassesDoCodigo(codigo), QStringList{ClasseResumo(QLatin1Char(letra)).toUpper()});
  }
}

class ResumoDireitosUsuario : public MotorNotasTest {
 protected:
  // Writes one permission row. The menu code is stored as text in PERMISSAO, and the access type
  // packs the individual rights into one number.
  void Direito(int grupo, int usu, int codigo, int tipo) {
    Insere("TSIPER", {{"CODGRUPO", grupo}, {"CODUSU", usu}, {"PERMISSAO", QString::number(codigo)},
                      {"TIPOACESSO", tipo}});
  }
  // Stands in for a login: the access list is built from the rows present at that moment, so
  // Direito must be called first.
  void Entra(int usu, int grupo, const TModeloMenu& modelo) {
    dm->ListaAcessos = MontaListaAcessos(*dm, usu, grupo, modelo);
    dm->CodUsuLogado = usu;
  }
};

TEST_P(ResumoDireitosUsuario, DireitosDaLetraPeloPegaAcessoForm) {
  TModeloMenu modelo;
  RegistraTelasResumo(modelo);
  const int codP = CodigoMenuResumo(QLatin1Char('P'));
  const int codQ = CodigoMenuResumo(QLatin1Char('Q'));
  // Each position of the string is one right; the first, second and fourth are set here, which
  // leaves delete, special and property rights off.
  Direito(0, 9, codP, TipoAcessoDosFlags("110100"));  // insert, alter, consult
  Direito(0, 9, codQ, 77);                             // everything
  // User 9 now has rows for P and Q only, which makes the missing row for V a case of its own.
  Entra(9, 0, modelo);

  const TDireitosResumo p = DireitosResumo(*dm, QLatin1Char('P'));
  EXPECT_TRUE(p.PodeIncluir && p.PodeAlterar);
  EXPECT_FALSE(p.PodeExcluir || p.PodeEspeciais || p.PodeProp);
  const TDireitosResumo q = DireitosResumo(*dm, QLatin1Char('Q'));
  EXPECT_TRUE(q.PodeIncluir && q.PodeAlterar && q.PodeExcluir && q.PodeEspeciais && q.PodeProp);
  // No row for V: no right at all.
  const TDireitosResumo v = DireitosResumo(*dm, QLatin1Char('V'));
  EXPECT_FALSE(v.PodeIncluir || v.PodeAlterar || v.PodeExcluir || v.PodeEspeciais || v.PodeProp);

  // Another user without rows has none; user 0 has them all.
  Entra(10, 0, modelo);
  EXPECT_FALSE(DireitosResumo(*dm, QLatin1Char('Q')).PodeIncluir);
  // Only the user number changes; the access list is still the empty one of user 10. The rights on
  // K therefore come from being user 0 and not from any row.
  dm->CodUsuLogado = 0;
  const TDireitosResumo todos = DireitosResumo(*dm, QLatin1Char('K'));
  EXPECT_TRUE(todos.PodeIncluir && todos.PodeAlterar && todos.PodeExcluir && todos.PodeEspeciais && todos.PodeProp);
}

DV_DB_TEST_SUITE(ResumoDireitosUsuario);

// ---- services and messages ---------------------------------------------------------------------

TEST(ResumoServicos, SubFormsPadraoESubFormRegistrado) {
  // No item sub-form registered: the header gets no item tab.
  EXPECT_EQ(CriaNotaItens(TfrmNotaItens::TTipoAba::Produtos, nullptr), nullptr);
  // The financial sub-form always exists, owned by its header.
  QObject dono;
  // The sub-form becomes a child of dono and is deleted with it, so it must not be deleted here.
  TfrmNotaFinanceiro* fin = TfrmNotaFinanceiro::CreateSubForm(&dono, nullptr, nullptr, nullptr);
  ASSERT_NE(fin, nullptr);
  EXPECT_EQ(fin->parent(), &dono);

  // A registered item sub-form is made for its tab.
  FabricaNotaItens() = [](TfrmNotaItens::TTipoAba tipo, QWidget*) { return new TfrmNotaItens(tipo); };
  // Created without a parent, so the test owns the object and frees it through the smart pointer.
  std::unique_ptr<TfrmNotaItens> itens(CriaNotaItens(TfrmNotaItens::TTipoAba::Servicos, nullptr));
  // Cleared before the assertions, because a failed ASSERT leaves the test at once and would let
  // the factory live on into later tests.
  FabricaNotaItens() = nullptr;
  ASSERT_NE(itens, nullptr);
  EXPECT_EQ(itens->Tipo, TfrmNotaItens::TTipoAba::Servicos);
}

}  // namespace resumoletras_test
