/*
 * Turns the movement letter of a header window, the settings and a few database facts into what
 * that window shows and may do. LetraResumo classifies the letter, LeParamResumo and
 * LeContextoResumo read the settings and the context, and LinhasResumo, RotulosResumo and
 * EntradasResumo compute inspector lines, captions and menu entries from those three structures
 * without touching the database. The three structures must be built for the same letter, since
 * several settings are already resolved per letter when read. Apart from that path, the query
 * texts are written once in the SQL Server dialect and rewritten for Oracle and Firebird. Access
 * rights and menu codes are looked up by a class name derived from the letter.
 */
#include "commercial/noteheader/resumoLetras.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/sqltexto.h"
#include "base/security/modeloMenu.h"
#include "pricing/paramComerciais.h"

namespace {
namespace resumoLetras {

// The accepted letters. Any other letter gets a TLetraResumo with only Letra filled in and menu
// code 0, so a new letter has to be added here before the other tables take effect for it.
const QString kLetras = QStringLiteral("CEODPVJLQTNZ81234KM");

// Reads the keys and records each one, once, in the order read.
class TLeitor {
 public:
  // Keeps references to both arguments, so the reader must not outlive them. LeParamResumo passes
  // p.Chaves, which is therefore filled while the settings are being read.
  TLeitor(TDmTSI& dm, QStringList& chaves) : dm_(dm), chaves_(chaves) {}
  // On when the key holds "S" (a missing key is off).
  bool LogicoS(const char* chave) { return dm_.ParamLogico(Anota(chave)) == QLatin1String("S"); }
  // On unless the key holds "N" (a missing key is on).
  bool LogicoN(const char* chave) { return dm_.ParamLogico(Anota(chave)) != QLatin1String("N"); }
  // The value is narrowed to int, so a setting read here has to fit that range.
  int Inteiro(const char* chave) { return static_cast<int>(dm_.ParamInteiro(Anota(chave))); }
  double Decimal(const char* chave) { return dm_.ParamDecimal(Anota(chave)); }
  QString Texto(const char* chave) { return dm_.ParamTexto(Anota(chave)); }
  QString Codigos(const char* chave) { return dm_.ParamCodigos(Anota(chave)); }
  bool LogicoUsuarioS(const char* chave) { return dm_.ParamLogicoUsuario(Anota(chave)) == QLatin1String("S"); }
  QString TextoUsuario(const char* chave) { return dm_.ParamTextoUsuario(Anota(chave)); }

 private:
  // Returns the key as a QString so that recording and reading happen in one expression and no
  // read can skip the record. Reading a key twice queries it twice but lists it once.
  QString Anota(const char* chave) {
    const QString c = QString::fromLatin1(chave);
    if (!chaves_.contains(c)) chaves_ << c;
    return c;
  }
  TDmTSI& dm_;
  QStringList& chaves_;
};

// Adds names in order and skips those already there, because the rules of LinhasResumo overlap.
// For letter J with PERCDESCPE "N", PercDesc enters Totais by the discount rule and comes again
// with the requisition list, yet stays there once.
void Acrescenta(QStringList& lista, std::initializer_list<const char*> itens) {
  for (const char* i : itens) {
    const QString s = QString::fromLatin1(i);
    if (!lista.contains(s)) lista << s;
  }
}

}  // namespace resumoLetras
}  // namespace

// ---- letters and families -------------------------------------------------------

const QString& LetrasResumo() { return resumoLetras::kLetras; }

// Families overlap, so the flags are independent and not alternatives. 'O' gives LadoCompra,
// LadoCusto and PedidoComFaturamento, billing letter 'C' and a white title; 'T' belongs to no
// purchase, sale or requisition side but has LadoCusto.
TLetraResumo LetraResumo(QChar letra) {
  TLetraResumo l;
  l.Letra = letra;
  if (!resumoLetras::kLetras.contains(letra)) return l;
  l.LadoCompra = conv::Em(letra, "CEO");
  l.LadoVenda = conv::Em(letra, "DPV");
  l.LadoRequisicao = conv::Em(letra, "JLQ");
  // Reads LadoCompra, so it has to stay below that assignment. The cost side is C, E, O plus T, D,
  // N.
  l.LadoCusto = l.LadoCompra || conv::Em(letra, "TDN");
  // These three letters must be the same ones that receive a LetraFaturamento in the switch below:
  // EntradasResumo tests this flag and then asks for the right on that letter.
  l.PedidoComFaturamento = conv::Em(letra, "JOP");
  l.Modelo = letra == QLatin1Char('Z');
  // P and V point to each other, as do O and C, through the two different fields. J bills to Q,
  // while Q is related to L, so the relation can't be derived by inverting the billing letter.
  switch (letra.toLatin1()) {
    case 'P': l.LetraFaturamento = QLatin1Char('V'); break;
    case 'J': l.LetraFaturamento = QLatin1Char('Q'); break;
    case 'O': l.LetraFaturamento = QLatin1Char('C'); break;
    case 'C': l.LetraRelacionada = QLatin1Char('O'); break;
    case 'Q': l.LetraRelacionada = QLatin1Char('L'); break;
    case 'V': l.LetraRelacionada = QLatin1Char('P'); break;
    default: break;
  }
  // Built once, at the first call. The titles end in a space so that text can follow them
  // directly; RegistraTelasResumo trims it for the menu path. A letter missing here would get an
  // empty title.
  static const QMap<QChar, QString> titulos{
      {QLatin1Char('C'), QStringLiteral("Nota ")},
      {QLatin1Char('V'), QStringLiteral("Nota ")},
      {QLatin1Char('D'), QStringLiteral("Devolução ")},
      {QLatin1Char('E'), QStringLiteral("Devolução ")},
      {QLatin1Char('O'), QStringLiteral("Pedido ")},
      {QLatin1Char('P'), QStringLiteral("Pedido ")},
      {QLatin1Char('Q'), QStringLiteral("Requisição ")},
      {QLatin1Char('T'), QStringLiteral("Transferência ")},
      {QLatin1Char('Z'), QStringLiteral("Modelo ")},
      {QLatin1Char('J'), QStringLiteral("Pedido de Requisição ")},
      {QLatin1Char('L'), QStringLiteral("Devolução de Requisição ")},
      {QLatin1Char('8'), QStringLiteral("Pedido de Safra ")},
      {QLatin1Char('N'), QStringLiteral("Entrada de Safra ")},
      {QLatin1Char('1'), QStringLiteral("NF Depósito ")},
      {QLatin1Char('2'), QStringLiteral("Pedido de devolução ")},
      {QLatin1Char('3'), QStringLiteral("Devolução de Safra ")},
      {QLatin1Char('4'), QStringLiteral("Faturamento ")},
      {QLatin1Char('K'), QStringLiteral("Pedido de Transferência ")},
      {QLatin1Char('M'), QStringLiteral("Devolução de Transf. ")},
  };
  l.Titulo = titulos.value(letra);
  // Letters in neither group keep the colour the structure starts with.
  if (conv::Em(letra, "OP8"))
    l.Cor = TCorTitulo::Branco;
  else if (conv::Em(letra, "DE2"))
    l.Cor = TCorTitulo::Amarelo;
  return l;
}

// This name is the key for the access rights in DireitosResumo and for the menu search in
// CodigoMenuResumo, for example "TfrmResumoP". Changing its form cuts both links.
QString ClasseResumo(QChar letra) { return QStringLiteral("TfrmResumo") + letra; }

// The order of the tests matters: E is on the purchase side too, but the first test catches it, so
// returns accept suppliers and customers alike. Letters on no side, such as N or Z, fall through
// to customers. The result starts with AND and must follow an existing condition.
QString FiltroParceiroResumo(const TLetraResumo& l) {
  if (l.LadoRequisicao || conv::Em(l.Letra, "DET")) return QStringLiteral("AND (FORNECEDOR = 'S' OR CLIENTE = 'S')");
  if (l.LadoCompra) return QStringLiteral("AND FORNECEDOR = 'S' ");
  return QStringLiteral("AND CLIENTE = 'S' ");
}

// The sbxHHInsumo box uses one set of keys whatever the letter; other boxes get keys per letter,
// such as "PdbiCab" and "PdbiTotais". The order header, totals, taxes, transport is the same in
// both sets.
QStringList ChavesInspetoresResumo(QChar letra, const QString& nomeScrollBox) {
  if (nomeScrollBox == QLatin1String("sbxHHInsumo"))
    return {QStringLiteral("HHCab"), QStringLiteral("HHTotais"), QStringLiteral("HHImpostos"),
            QStringLiteral("HHTransporte")};
  return {letra + QStringLiteral("dbiCab"), letra + QStringLiteral("dbiTotais"), letra + QStringLiteral("dbiImpostos"),
          letra + QStringLiteral("dbiTransporte")};
}

// ---- settings ---------------------------------------------------------------------

const char* const kMsgDescFobPercDescFob =
    "Parâmetros DESCFOB e PERCDESCFOB não podem ser usados simultaneamente. Desligando o PERCDESCFOB para esta "
    "sessão.";

// p.Chaves ends up with the keys really read, and that list varies: DISTJURO is skipped in the
// raw-material pricing mode, EXIBRENTNOTACAC outside Oracle and CODSDOCOS for letters that don't
// use it. The per-letter values at the end are computed from fields filled earlier, so they must
// stay last.
TParamResumo LeParamResumo(TDmTSI& dm, QChar letra) {
  TParamResumo p;
  resumoLetras::TLeitor l(dm, p.Chaves);

  // The parameter loader's keys (read first: the creation runs the loader
  // before its own settings).
  p.FreteDescMax = l.Decimal("FRETEDESCMAX");
  p.FreteImpost = l.Decimal("FRETEIMPOST");
  p.StEmbut = l.LogicoS("STEMBUT");
  p.UtilizaLocal = l.LogicoS("UTILIZALOCAL");
  p.DescPro = l.LogicoN("DESCPRO");
  p.DescTroca = l.LogicoN("DESCTROCA");
  p.DescTot = l.LogicoN("DESCTOT");  // the header discount may be typed unless DESCTOT is "N"
  p.DistJDConf = l.LogicoS("DISTJDCONF");
  p.DtNegServ = l.LogicoS("DTNEGSERV");
  p.DtNegServCpa = l.LogicoS("DTNEGSERVCPA");
  p.AtualEstServ = l.LogicoN("ATUALESTSERV");
  p.InfoMedRed = l.LogicoS("INFOMEDRED");
  p.LibRateioCac = l.LogicoS("LIBRATEIOCAC");
  p.DescIndeniz = l.LogicoS("DESCINDENIZ");
  p.EditMpSomPreco = l.Inteiro("EDITMPSOMPRECO");
  // Only the value 1 switches the mode on. It must be set before DistJuro below, whose && stops at
  // a true mode and then neither reads nor records DISTJURO.
  p.ModoPrecoMP = p.EditMpSomPreco == 1;
  // DISTJURO counts only outside the raw-material pricing mode.
  p.DistJuro = !p.ModoPrecoMP && l.LogicoS("DISTJURO");
  p.ValEve18Ultimo = l.LogicoS("VALEVE18ULTIMO");
  p.TaxBolNot = l.LogicoN("TAXBOLNOT");
  p.NroDiasNota = l.Inteiro("NRODIASNOTA");
  p.ValDescMax = l.Inteiro("VALDESCMAX");
  p.AliqDesc = l.Decimal("ALIQDESC");
  p.DtCalcVenc = l.Inteiro("DTCALCVENC");
  p.TopNfTrans = l.Inteiro("TOPNFTRANS");
  p.TopSubNota = l.Inteiro("TOPSUBNOTA");
  p.TopsCusIndNota = l.Texto("TOPSCUSINDNOTA");

  // The creation's own keys.
  p.MostraInfConCac = l.LogicoS("MOSTRAINFCONCAC");
  // Per user, and only on Oracle (the profitability columns need it).
  if (dm.BancoOracle) p.ExibRentNotaCac = l.LogicoUsuarioS("EXIBRENTNOTACAC");
  p.EditRatAut = l.LogicoS("EDITRATAUT");
  p.DescMaxTpn = l.LogicoS("DESCMAXTPN");
  p.CalcMensalRec = l.LogicoS("CALCMENSALREC");
  p.VordaLine = l.LogicoS("VORDALINE");
  p.PercRetencao = l.Decimal("PERCRETENCAO");
  p.RecarRecalcTot = l.LogicoS("RECARRECALCTOT");
  p.ExpedSenha = l.LogicoS("EXPEDSENHA");
  p.DescFob = l.LogicoS("DESCFOB");
  p.PercDescFob = l.LogicoS("PERCDESCFOB");
  // DESCFOB wins and the other is switched off in this structure only; the stored setting isn't
  // changed. ConflitoDescFob keeps the fact, which can't be seen any more from the two flags.
  if (p.DescFob && p.PercDescFob) {
    p.ConflitoDescFob = true;
    p.PercDescFob = false;
  }
  p.DescBonif = l.LogicoS("DESCBONIF");
  p.LancComMult = l.LogicoS("LANCCOMMULT");
  p.LancComMultCom = l.LogicoS("LANCCOMMULTCOM");
  p.VendaCasada = l.LogicoS("VENDACASADA");
  p.DescrDtValPcpa = l.Texto("DESCRDTVALPCPA");
  p.DescrDtValPvda = l.Texto("DESCRDTVALPVDA");
  p.DtpDtVigor = l.Inteiro("DTPDTVIGOR");
  p.SalvaMultip = l.LogicoS("SALVAMULTIP");
  p.ContIntProj = l.LogicoS("CONTINTPROJ");
  p.DescBasePeNota = l.Decimal("DESCBASEPENOTA");
  p.DistAteMax = l.LogicoS("DISTATEMAX");
  p.DistAteMaxPromo = l.LogicoS("DISTATEMAXPROMO");
  p.DiasValPed = l.Inteiro("DIASVALPED");
  p.VisuAdiCab = l.LogicoS("VISUADICAB");
  p.ListaEmp = l.LogicoN("LISTAEMP");
  p.LimCif = l.Decimal("LIMCIF");
  p.TopConsigC = l.Texto("TOPCONSIGC");
  p.TopConsigV = l.Texto("TOPCONSIGV");
  p.TransfVendaTop = l.Inteiro("TRANSFVENDATOP");
  p.TransfVendaEmp = l.Inteiro("TRANSFVENDAEMP");
  p.TransfVendaSer = l.Texto("TRANSFVENDASER");
  p.TransfPedTop = l.Inteiro("TRANSFPEDTOP");
  p.TransfPedEmp = l.Inteiro("TRANSFPEDEMP");
  p.TransfPedSer = l.Texto("TRANSFPEDSER");
  p.BotaoExped = l.LogicoS("BOTAOEXPED");
  p.VendEmp = l.LogicoS("VENDEMP");
  p.TemFunrural = l.LogicoS("TEMFUNRURAL");
  p.DescProg = l.LogicoS("DESCPROG");
  p.ExibPedAnt = l.Inteiro("EXIBPEDANT");
  p.DescrEquipamp = l.Texto("DESCREQUIPAMP");
  p.DescrAmbiente = l.Texto("DESCRAMBIENTE");
  p.AvisarDebFor = l.LogicoS("AVISARDEBFOR");
  p.AvisarCredCli = l.LogicoS("AVISARCREDCLI");
  p.TipTitDebFor = l.Inteiro("TIPTITDEBFOR");
  p.TipTitCredCli = l.Inteiro("TIPTITCREDCLI");
  p.ExibParcCon = l.LogicoS("EXIBPARCCON");
  p.UsaOccn48 = l.LogicoS("USAOCCN48");
  p.ParcCompCodBar = l.Inteiro("PARCCOMPCODBAR");
  p.CodProdArmCli = l.Inteiro("CODPRODARMCLI");
  p.TopImpEtiqueta = l.Codigos("TOPIMPETIQUETA");
  p.ValNotaConf = l.LogicoN("VALNOTACONF");
  p.InfDesBh = l.LogicoS("INFDESBH");
  // Trimmed because EntradasResumo shows btnRelatorio when this text isn't empty, and blanks alone
  // must not show it. For the letters not listed here the key isn't read.
  if (conv::Em(letra, "CDENOPV")) p.CodsDocOs = l.TextoUsuario("CODSDOCOS").trimmed();
  p.BloqVendaVist = l.LogicoS("BLOQVENDAVIST");
  p.ConfSemLaudo = l.LogicoS("CONFSEMLAUDO");
  p.TopNfDevolAgr = l.Inteiro("TOPNFDEVOLAGR");
  p.TopFatNegGrao = l.Texto("TOPFATNEGGRAO");
  p.AprVarPNfCompra = l.LogicoS("APRVARPNFCOMPRA");
  p.PesqParcPorTel = l.LogicoS("PESQPARCPORTEL");
  p.ConfMultCodBar = l.LogicoS("CONFMULTCODBAR");
  p.ClienteSorvi = l.LogicoS("CLIENTESORVI");
  p.RegImpPed = l.LogicoS("REGIMPPED");
  p.PercDescPe = l.LogicoN("PERCDESCPE");

  // Derived for the letter.
  if (conv::Em(letra, "CO")) {
    // C and O take the supplier debit settings, P and V the customer credit ones. E and D get
    // neither, although they are on the purchase and sale sides, so LadoCompra and LadoVenda can't
    // replace these tests.
    p.AvisosCompensacao = p.AvisarDebFor;
    p.TipTitCompensacao = p.TipTitDebFor;
  } else if (conv::Em(letra, "PV")) {
    p.AvisosCompensacao = p.AvisarCredCli;
    p.TipTitCompensacao = p.TipTitCredCli;
  }
  // From here on, 0 stands for letters to which the limit doesn't apply: DIASVALPED counts for P
  // alone and LIMCIF for P and V.
  p.DiasValidadePedido = letra == QLatin1Char('P') ? p.DiasValPed : 0;
  p.MinimoCif = conv::Em(letra, "PV") ? p.LimCif : 0;
  p.JanelaNotasParceiro = letra == QLatin1Char('P') && p.ExibPedAnt > 0;
  if (letra == QLatin1Char('P')) {
    // The two groups cross: the order window P takes the TRANSFVENDA values and the sales note
    // window V the TRANSFPED ones, because they describe the document the transformation produces,
    // not the one it starts from. The series keeps its first two characters, so "ABC" becomes "AB"
    // and a shorter text stays as it is.
    p.TransfTop = p.TransfVendaTop;
    p.TransfEmp = p.TransfVendaEmp;
    p.TransfSerie = p.TransfVendaSer.left(2);
  } else if (letra == QLatin1Char('V')) {
    p.TransfTop = p.TransfPedTop;
    p.TransfEmp = p.TransfPedEmp;
    p.TransfSerie = p.TransfPedSer.left(2);
  }
  return p;
}

// ---- context ----------------------------------------------------------------------------

TContextoResumo LeContextoResumo(TDmTSI& dm, const TLetraResumo& l) {
  // Each call runs three COUNT queries besides the column check and the rights lookup, so a caller
  // that needs the context more than once should keep the result.
  TContextoResumo c;
  // Has to run before anything is read through pc, which refers to the shared commercial settings
  // and isn't a copy of them.
  CarregarParamComerciais();
  const TParamComerciais& pc = ParamComerciais;
  c.BancoOracle = dm.BancoOracle;
  // IPI and substitution tax by the side's product flags (counted once by
  // the commercial settings).
  c.TemIPI = l.LadoCompra ? pc.ExisteIPICompra : pc.ExisteIPIVenda;
  // The choice has two sides only: letters outside the purchase side, requisitions and transfers
  // included, use the sales flags.
  c.TemSubstituicao = l.LadoCompra ? pc.ExisteSubstTribPAC : pc.ExisteSubstTribPA;
  c.UsaDescGrdCar = pc.UsaDescGrdCar;
  // A blank text falls back to "Site", otherwise captions such as "Cód." would be left without
  // their noun. Text that isn't blank is kept untrimmed.
  c.DescrSite = pc.DescrSite.trimmed().isEmpty() ? QStringLiteral("Site") : pc.DescrSite;
  // COUNT returns a row even when nothing matches, so an empty table reads as 0 and gives false.
  auto existe = [&dm](const QString& sql, const QList<QPair<QString, db::BoundValue>>& binds = {}) {
    return dm.dba.SelectValue(sql, binds).toLongLong() > 0;
  };
  c.TemTOPCupomFiscal = existe(QStringLiteral("SELECT COUNT(*) FROM TGFTOP WHERE CUPOMFISCAL = 'S'"));
  // The window's letter is bound as TIPMOV, so the answer depends on the letter: it is true when
  // an active configuration has a goal tied to an operation type of that movement.
  c.TemIntervaloUnico = existe(
      QStringLiteral("SELECT COUNT(*) FROM TGMCFG CFG INNER JOIN TGMTME TME ON TME.CODMETA = CFG.CODMETA "
                     "WHERE CFG.PERIODO = 10 AND CFG.ATIVO = 'S' "
                     "AND TME.CODTIPOPER IN (SELECT TOP1.CODTIPOPER FROM TGFTOP TOP1 WHERE TOP1.TIPMOV = :TIPMOV)"),
      {{QStringLiteral("TIPMOV"), {QString(l.Letra), db::FieldType::String}}});
  c.TemProdutosAlternativos = existe(QStringLiteral("SELECT COUNT(*) FROM TGFPAL"));
  // AD_RETORNO is an additional column that a database may lack. LinhasResumo names its line only
  // when the column exists.
  c.TemCampoADRetorno = DmCamposAdicionais().TemColuna(QStringLiteral("TGFCAB"), QStringLiteral("AD_RETORNO"));
  c.PodeEspeciais = DireitosResumo(dm, l.Letra).PodeEspeciais;
  return c;
}

// ---- inspector lines ------------------------------------------------------------------

TLinhasResumo LinhasResumo(const TLetraResumo& l, const TParamResumo& p, const TContextoResumo& ctx) {
  // Cab, Totais, Impostos and Transporte collect the lines the inspectors lose, so a field no rule
  // mentions stays. Several rules also put the names in CamposOcultos, and both lists of such a
  // rule must be changed together; others, like the one for IRFRETIDO, drop only the line.
  TLinhasResumo r;
  const QChar c = l.Letra;
  // Without IPI the taxes lose its base and value.
  if (!ctx.TemIPI) {
    resumoLetras::Acrescenta(r.Impostos, {"BASEIPI", "VLRIPI"});
    resumoLetras::Acrescenta(r.CamposOcultos, {"BASEIPI", "VLRIPI"});
  }
  // The line stays if either condition holds. With TEMFUNRURAL on, RotulosResumo renames it to
  // "Funrural Retido", so removing it then would lose that value from view.
  if (!p.TemFunrural && !p.ModoPrecoMP) resumoLetras::Acrescenta(r.Impostos, {"IRFRETIDO"});
  if (!l.LadoCompra && !p.PercDescPe) {
    resumoLetras::Acrescenta(r.Totais, {"PercDesc"});
    resumoLetras::Acrescenta(r.CamposOcultos, {"PercDesc"});
  }
  // An exact comparison with zero: any other limit keeps the whole group of freight price fields,
  // which come and go together.
  if (p.FreteDescMax == 0) {
    resumoLetras::Acrescenta(r.Transporte, {"FRETEVLRBRUTO", "FRETEVLRJUR", "FRETEPERCDESC", "FRETEVLRDESC", "FRETEVLRIMP",
                              "FRETEVLRPAGO", "FRETEVLRNEGOC"});
    resumoLetras::Acrescenta(r.CamposOcultos, {"FRETEVLRBRUTO", "FRETEVLRJUR", "FRETEPERCDESC", "FRETEVLRDESC", "FRETEVLRIMP",
                                 "FRETEVLRPAGO", "FRETEVLRNEGOC"});
  }
  // Redispatch has a place in the header only where RotulosResumo turns it into the mandatory
  // "Médico" field. Both use the same condition and must change together, or a mandatory field
  // would have no header line.
  if (!p.InfoMedRed || !l.LadoVenda) resumoLetras::Acrescenta(r.Cab, {"CODPARCREDESPACHO"});
  if (!l.LadoVenda) {
    resumoLetras::Acrescenta(r.Transporte, {"CODPARCREMETENTE", "CODPARCCONSIGNATARIO", "CODPARCREDESPACHO", "VLRMERCADORIA"});
    resumoLetras::Acrescenta(r.CamposOcultos, {"CODPARCREMETENTE", "CODPARCCONSIGNATARIO", "CODPARCREDESPACHO", "VLRMERCADORIA"});
  }
  if (!p.UsaOccn48) {
    resumoLetras::Acrescenta(r.Transporte, {"OCCN48"});
    resumoLetras::Acrescenta(r.CamposOcultos, {"OCCN48"});
  }
  r.AbaDocTransporteOculta = !conv::Em(c, "VC");
  // T is on neither side but keeps its entry and exit time, hence the separate test. J, L, Q and Z
  // are among the letters that lose it.
  if (!l.LadoCompra && !l.LadoVenda && c != QLatin1Char('T')) resumoLetras::Acrescenta(r.Cab, {"HRENTSAI"});
  // Works on the flags after LeParamResumo settled their conflict: with both settings on, DescFob
  // is still true and the line stays.
  if (!p.DescFob && !p.PercDescFob) resumoLetras::Acrescenta(r.Cab, {"CIF_FOB"});
  // A model loses its dates, vehicle mileage and agenda. CODAGENDA comes again in the branch for
  // letters that aren't requisitions, where Acrescenta ignores the repeat.
  if (l.Modelo) {
    resumoLetras::Acrescenta(r.Cab, {"DTMOV", "HRMOV", "DTNEG", "DTVAL", "DTENTSAI", "DTFATUR", "KMVEICULO", "CODAGENDA"});
    r.MenuInspetorCabDesligado = true;
  }
  // Requisitions lose seller, commission and the financial totals, and EntradasResumo hides
  // btnImpostos for the same letters. The other letters lose the employee fields instead, so
  // CODEMPFUNC and CODFUNC remain only on requisitions.
  if (l.LadoRequisicao) {
    r.BotaoImpostosOculto = true;
    resumoLetras::Acrescenta(r.Cab, {"COMISSAO", "CODVEND"});
    resumoLetras::Acrescenta(r.Totais, {"VLRSEG", "VLRDESTAQUE", "VLRVENDOR", "VLRJURO", "VLROUTROS", "VLRDESCSERV", "VLRDESCTOT",
                          "VLREMB", "IPIEMB", "TIPIPIEMB", "VENCIPI", "PercDesc", "TOTALREC", "TROCO"});
  } else {
    resumoLetras::Acrescenta(r.Cab, {"CODEMPFUNC", "CODFUNC", "CODAGENDA"});
  }
  // The database is tested again although LeParamResumo reads the setting only on Oracle, so the
  // margins stay out elsewhere whatever value the flag holds.
  if (!ctx.BancoOracle || !p.ExibRentNotaCac) resumoLetras::Acrescenta(r.Totais, {"MARGEM1", "MARGEM2"});
  if (l.LadoCompra) resumoLetras::Acrescenta(r.Transporte, {"SEQCARGA"});
  if (p.TopNfTrans == 0) resumoLetras::Acrescenta(r.Transporte, {"VLRFRETECPL"});
  if (!conv::Em(c, "JQPV")) resumoLetras::Acrescenta(r.Cab, {"CODUSUCOMPRADOR"});
  if (!conv::Em(c, "PO")) resumoLetras::Acrescenta(r.Cab, {"DTPREVENT"});
  if (c != QLatin1Char('C')) resumoLetras::Acrescenta(r.Cab, {"NUNOTAPEDFRET"});
  if (!conv::Em(c, "DPV")) {
    resumoLetras::Acrescenta(r.Cab, {"NROGAR", "CODPRODPERMUTA"});
    resumoLetras::Acrescenta(r.CamposLiberados, {"NROGAR", "CODPRODPERMUTA"});
  }
  if (p.DescBasePeNota == 0) {
    resumoLetras::Acrescenta(r.Totais, {"TOTDISPDESC"});
    resumoLetras::Acrescenta(r.CamposLiberados, {"TOTDISPDESC"});
  }
  if (c != QLatin1Char('D') && ctx.TemCampoADRetorno) resumoLetras::Acrescenta(r.Cab, {"AD_RETORNO"});
  // The same flag gives this line its debit or credit caption in RotulosResumo, so a line that
  // stays is also named.
  if (!p.AvisosCompensacao) resumoLetras::Acrescenta(r.Cab, {"calVlrComp"});
  // The raw-material pricing mode on the sales side shows the products and
  // services totals instead of the services discount.
  if (p.ModoPrecoMP && l.LadoVenda) resumoLetras::Acrescenta(r.Totais, {"VLRDESCSERV"});
  // Without the special right of the letter's own window, the menu is off for the inspectors in
  // general, beyond the header menu that a model loses above.
  r.MenuInspetoresDesligado = !ctx.PodeEspeciais;

  // Fields shown and fields read-only.
  if (p.InfDesBh && conv::Em(c, "CDEOPV")) resumoLetras::Acrescenta(r.CamposVisiveis, {"SERIENFDES", "MODELONFDES", "NATUREZAOPERDES"});
  resumoLetras::Acrescenta(r.CamposVisiveis, {"DANFE", "NUMALEATORIO", "NUMPROTOC", "DHPROTOC", "TPAMBNFE", "NUMREGDPEC",
                                "DHREGDPEC", "TIPOPTAGJNFE", "NUMNFSE", "TPEMISNFSE", "NULOTENFSE", "STATUSNFSE"});
  if (p.DescIndeniz) resumoLetras::Acrescenta(r.CamposVisiveis, {"VLRINDENIZ"});
  resumoLetras::Acrescenta(r.CamposVisiveis, {"PRZMED"});
  // With DESCTOT "N" the header discount can be seen but not typed. The amount, the services part
  // and the percentage are locked together, since leaving one open would still let a discount in.
  if (!p.DescTot) resumoLetras::Acrescenta(r.CamposSomenteLeitura, {"VLRDESCTOT", "VLRDESCSERV", "PercDesc"});
  return r;
}

// ---- labels -------------------------------------------------------------------------------

TRotulosResumo RotulosResumo(const TLetraResumo& l, const TParamResumo& p, const TContextoResumo& ctx) {
  // Only captions some rule sets enter the map. Keys are field names, or "group:item" for labels
  // that aren't tied to one field, such as "comissao:vendedor". Inserting a key again replaces its
  // text, so a later rule would win over an earlier one.
  TRotulosResumo r;
  const QChar c = l.Letra;
  auto rot = [&r](const char* campo, const QString& texto) { r.Campos.insert(QString::fromLatin1(campo), texto); };
  // Repeats the fallback of LeContextoResumo, so a context filled in another way with a blank
  // description still gives "Cód.Site".
  const QString site = ctx.DescrSite.trimmed().isEmpty() ? QStringLiteral("Site") : ctx.DescrSite;
  rot("site:codigo", QStringLiteral("Cód.") + site);
  rot("site:nome", QStringLiteral("Nome ") + site);
  rot("site:abreviatura", QStringLiteral("Abreviatura ") + site);
  rot("CODSITE", QStringLiteral("Cód.") + site);
  // Orders alone can rename the validity date: O by the purchase text, P by the sales text. An
  // empty setting adds no caption.
  if (c == QLatin1Char('O') && !p.DescrDtValPcpa.isEmpty()) rot("DTVAL", p.DescrDtValPcpa);
  if (c == QLatin1Char('P') && !p.DescrDtValPvda.isEmpty()) rot("DTVAL", p.DescrDtValPvda);
  // For J, L, Q, T and Z the partner may be left out, so the caption and the obligation change
  // together.
  if (l.LadoRequisicao || c == QLatin1Char('T') || l.Modelo) {
    rot("CODPARC", QStringLiteral("Parceiro"));
    r.ParceiroObrigatorio = false;
  }
  rot("CODTIPVENDA", QStringLiteral("Tipo de Negociação (*)"));
  if (c == QLatin1Char('T')) rot("CODEMPNEGOC", QStringLiteral("Empresa Destino"));
  if (l.LadoCompra) {
    rot("CODVEND", QStringLiteral("Comprador"));
    rot("comissao:vendedor", QStringLiteral("Comprador"));
    rot("comissao:codigo", QStringLiteral("Cód Comprador"));
  }
  if (p.TemFunrural) {
    rot("IRFRETIDO", QStringLiteral("Funrural Retido"));
    rot("VLRINSS", QStringLiteral("Valor do Funrural"));
    rot("BASEINSS", QStringLiteral("Base do Funrural"));
  }
  if (!p.DescrEquipamp.isEmpty()) rot("contrato:equipamento", p.DescrEquipamp);
  if (!p.DescrAmbiente.isEmpty()) rot("contrato:ambiente", p.DescrAmbiente);
  if (p.InfoMedRed && l.LadoVenda) {
    rot("CODPARCREDESPACHO", QStringLiteral("Médico"));
    r.MedicoObrigatorio = true;
    r.CondicaoMedicoAtiva = true;
  }
  if (p.AvisosCompensacao)
    rot("calVlrComp", l.LadoCompra ? QStringLiteral("Valor do débito") : QStringLiteral("Valor do crédito"));
  return r;
}

// ---- menu entries and buttons --------------------------------------------------------------

QMap<QString, TEntradaResumo> EntradasResumo(const TLetraResumo& l, const TParamResumo& p,
                                             const TContextoResumo& ctx,
                                             const std::function<bool(QChar)>& podeIncluirLetra) {
  // Entries are found by exact text, accents, "&" and dots included, and the map creates an entry
  // on first use. A misspelt name raises no error; it only adds an entry that matches nothing in
  // the window.
  QMap<QString, TEntradaResumo> e;
  const QChar c = l.Letra;
  // False without a target letter or without a callback, so a caller that passes no rights
  // function gets neither billing nor transformation.
  auto pode = [&](QChar outra) { return !outra.isNull() && podeIncluirLetra && podeIncluirLetra(outra); };
  auto visivel = [&e](const char* nome, bool v) { e[QString::fromUtf8(nome)].Visivel = v; };
  // An entry that doesn't exist is also hidden, but granting existence leaves Visivel alone: a
  // rule that hid the entry before still holds.
  auto liberada = [&e](const char* nome, bool existe) {
    TEntradaResumo& x = e[QString::fromUtf8(nome)];
    x.Existe = existe;
    if (!existe) x.Visivel = false;
  };

  visivel("Importar XML de Nota Fiscal Eletrônica...", c == QLatin1Char('C'));

  // Billing and the note/order transformation.
  const char* faturar = "Faturar &Direto (com emissão da nota)...";
  const char* transformar = "Transformar Pedido em Nota";
  // J, O and P print as orders, and billing depends on the right to include the resulting note:
  // for P, the user must be allowed to include V.
  if (l.PedidoComFaturamento) {
    e[QStringLiteral("Imprimir nota...")].Caption = QStringLiteral("Imprimir pedido...");
    visivel(faturar, pode(l.LetraFaturamento));
    visivel(transformar, pode(l.LetraFaturamento));
  } else if (conv::Em(c, "CQV")) {
    visivel(faturar, false);
    // Here the right is checked on the related letter: a V window needs the right on P to turn a
    // note into an order.
    visivel(transformar, pode(l.LetraRelacionada));
  } else {
    visivel(faturar, false);
    visivel(transformar, false);
  }
  // Step 40 settles the transformation entry of P and V, and hides it
  // elsewhere.
  TEntradaResumo& tr = e[QString::fromUtf8(transformar)];
  if (c == QLatin1Char('P')) {
    tr.Caption = QStringLiteral("Transformar Pedido em Nota");
  } else if (c == QLatin1Char('V')) {
    tr.Caption = QStringLiteral("Transformar Nota em Pedido");
  } else {
    // Overrides what was set above and so must come after it. An O window whose user may include C
    // got a visible transformation entry there, and loses it here.
    tr.Visivel = false;
    tr.Habilitado = false;
  }
  if (p.VordaLine) {
    e[QString::fromUtf8(faturar)].Atalho = QStringLiteral("F5");
    e[QStringLiteral("Refazer a Quantidade de Volume...")].Atalho = QStringLiteral("-");
  }

  liberada("Análise de Rentabilidade...", conv::Em(c, "PV"));
  visivel("Receituário Agronômico...", c == QLatin1Char('V'));

  // Freight financial: without STEMBUT C, D and V keep it as "Financeiro de
  // Fretes..."; with STEMBUT only C keeps it.
  const char* fretes = "Financeiro de Outros Fretes...";
  if (!p.StEmbut) {
    liberada(fretes, conv::Em(c, "CDV"));
    if (conv::Em(c, "CDV")) e[QString::fromUtf8(fretes)].Caption = QStringLiteral("Financeiro de Fretes...");
  } else {
    liberada(fretes, c == QLatin1Char('C'));
  }

  visivel("Exibir Aprovações/Reprovações deste Financeiro/Nota...", true);
  visivel("Exibir Saldo Metas...", true);
  // Needs a retention percentage above zero; 0 or a negative value hides it for P and V too.
  visivel("Ver Saldo p/Desconto de Vendedor...", conv::Em(c, "PV") && p.PercRetencao > 0);
  visivel("Lançar Comissão Múltipla", p.LancComMult);

  // The button and the menu item open to the same rule. Purchase and requisition letters have it
  // by themselves, while the others depend on LIBRATEIOCAC.
  const bool rateio = l.LadoCompra || l.LadoRequisicao || p.LibRateioCac;
  visivel("btnRateio", rateio);
  visivel("mnuRateio", rateio);

  // Distribution of interest and discount.
  TEntradaResumo& dist = e[QStringLiteral("Distribuir Juro/Desconto entre os Produtos")];
  // The pricing mode is tested by itself because VORDALINE can be on at the same time. DistJuro is
  // already off in that mode, but VordaLine alone would otherwise keep interest in the caption.
  if (p.ModoPrecoMP || (!p.DistJuro && !p.VordaLine))
    dist.Caption = QStringLiteral("Distribuir Desconto entre os Produtos");
  visivel("Distribuir Perc.Desc.até Desc.Máximo", p.DescPro && p.DistAteMax && !p.ModoPrecoMP);
  visivel("Distribuir Perc.Desc.até Desc.Máximo (-PROMO)", p.DescPro && p.DistAteMaxPromo && !p.ModoPrecoMP);

  visivel("btnAprovacao", c == QLatin1Char('V') && ctx.TemTOPCupomFiscal);
  visivel("Enviar EMAIL", conv::Em(c, "OP"));
  // Multiplying has two forms, quantities by SALVAMULTIP and copies for a project's sites by
  // CONTINTPROJ, so either setting is enough, but only on sales orders.
  visivel("Multiplicar...", c == QLatin1Char('P') && (p.SalvaMultip || p.ContIntProj));

  // Order links.
  const bool liga = conv::Em(c, "CV") || (c == QLatin1Char('E') && !p.TopConsigC.isEmpty()) ||
                    (c == QLatin1Char('D') && !p.TopConsigV.isEmpty());
  // Both references stay valid while entries are added, because QMap doesn't move its nodes on
  // insertion. A container that relocates its elements when it grows would break this and the
  // other references held in this function.
  TEntradaResumo& ligar = e[QStringLiteral("Ligar a Nota com Pedidos")];
  TEntradaResumo& desligar = e[QStringLiteral("Desligar a Nota dos Pedidos")];
  ligar.Habilitado = desligar.Habilitado = liga;
  // Returns get here only with a consignment text set, TOPCONSIGC for E and TOPCONSIGV for D, and
  // they link to consignment notes instead of orders.
  if (liga && conv::Em(c, "DE")) {
    ligar.Caption = QStringLiteral("Ligar a Devolução com Notas de Consignação");
    desligar.Caption = QStringLiteral("Desligar a Devolução das Notas");
  }

  // Buttons.
  TEntradaResumo& exped = e[QStringLiteral("btnExpedicao")];
  // BOTAOEXPED decides whether the button is there, the letter whether it can be pressed: with the
  // setting on, a V window shows it disabled.
  exped.Existe = p.BotaoExped;
  exped.Visivel = p.BotaoExped;
  exped.Habilitado = c == QLatin1Char('P');
  exped.Caption = QStringLiteral("Conf.c/E&xped.");
  TEntradaResumo& custos = e[QStringLiteral("btnRecalculaCustos")];
  custos.Existe = custos.Visivel = l.LadoCusto;
  custos.Caption = QStringLiteral("Recalcular Custos");
  liberada("Recalcular Custos/Preços automaticamente?", l.LadoCusto);
  visivel("btnImpostos", !l.LadoRequisicao);
  visivel("btnRelatorio", !p.CodsDocOs.isEmpty());

  liberada("Compensar devolução...", conv::Em(c, "DE"));
  liberada("Gerar Transferência...", c == QLatin1Char('3'));
  liberada("Calcular Financiamento...", conv::Em(c, "PV"));
  liberada("Calcular &Frete / Valor Manual", l.LadoCompra);
  // Only the enabled state changes, so without DESCPROG this rule disables the entry but doesn't
  // hide it.
  e[QStringLiteral("Desconto Progressivo...")].Habilitado = p.DescProg;

  // Compensation warnings.
  if (p.AvisosCompensacao) {
    // The entry gets its debit or credit caption but starts hidden, and nothing further down shows
    // it. Without the warnings, it and the bar code entry don't exist at all.
    TEntradaResumo& comp = e[QStringLiteral("Compensar financeiro...")];
    comp.Caption = l.LadoCompra ? QStringLiteral("Compensar débito...") : QStringLiteral("Compensar crédito...");
    comp.Visivel = false;
  } else {
    liberada("Compensar financeiro...", false);
    liberada("Código de Barras para Compensação...", false);
  }

  visivel("Descontos: Promocional/Grande Carga/Progressivo...", c == QLatin1Char('P') && ctx.UsaDescGrdCar);
  liberada("Conferência e Desmembramento...", p.ConfMultCodBar);
  liberada("Ajuste De Entrada...", p.ClienteSorvi);
  return e;
}

// ---- other databases' texts -----------------------------------------------------------

namespace {
namespace resumoLetras {

// One list element per SQL line. The split is part of the contract, because the conversions below
// replace whole lines by position.
QStringList Linhas(std::initializer_list<const char*> linhas) {
  QStringList l;
  for (const char* x : linhas) l << QString::fromUtf8(x);
  return l;
}

// The queries that lose "(nolock)" on Oracle and Firebird/InterBase.
const char* const kConsultasNolock[] = {"quePedPendentes",  "queParcSemVenda", "queBuscaPedFrete",
                                        "queVerificaPedFrete", "queValorPedFrete", "quePedFrete",
                                        "queQtdReceitas",   "queQtdReceitasItens"};

// Steps shared by both databases: the days-without-sale first line, the
// negotiation types converted, "(nolock)" removed.
void ConverteComum(TConsultasDialetoResumo& r, const QString& primeiraDiasSemVenda, bool paraOracle) {
  QStringList& dias = r.Consultas[QStringLiteral("queParcSemVenda")];
  if (!dias.isEmpty()) dias[0] = primeiraDiasSemVenda;
  ConverteDialetoSQL(r.Consultas[QStringLiteral("quedTGFTPV")], paraOracle);
  // A query that gains the "(nolock)" hint must also be named in kConsultasNolock, or the hint
  // stays in the converted text. queQtdNotas, queSelecao and quedTGFTPV don't carry it and so
  // aren't listed.
  for (const char* nome : kConsultasNolock)
    TrocaTextoLista(QStringLiteral("(nolock)"), r.Consultas[QString::fromLatin1(nome)], QString());
}

}  // namespace resumoLetras
}  // namespace

// Both conversions start from a fresh copy of these texts, so a change here reaches the other
// databases. Functions such as ISNULL, GETDATE and DATEDIFF or a "+" between texts need a matching
// replacement there.
TConsultasDialetoResumo ConsultasOriginaisResumo() {
  TConsultasDialetoResumo r;
  QMap<QString, QStringList>& c = r.Consultas;
  // Takes the latest version of each active type. A type without an author group passes for
  // everyone; otherwise its group must occur inside the parameter, so 'ABC' accepts a type of
  // group 'B'. The parenthesis opened before IS NULL closes on the :GRUPOAUTOR line, which the
  // Firebird text has to respect.
  c[QStringLiteral("quedTGFTPV")] =
      resumoLetras::Linhas({"SELECT TPV.CODTIPVENDA, TPV.DESCRTIPVENDA, TPV.DHALTER, TPV.GRUPOAUTOR",
              "FROM TGFTPV TPV",
              "WHERE TPV.CODTIPVENDA <> 0 AND TPV.ATIVO = 'S'",
              "AND TPV.DHALTER = (SELECT MAX(V.DHALTER) FROM TGFTPV V WHERE V.CODTIPVENDA = TPV.CODTIPVENDA)",
              "AND (TPV.GRUPOAUTOR IS NULL OR TPV.GRUPOAUTOR = ' ' OR",
              ":GRUPOAUTOR LIKE '%' + TPV.GRUPOAUTOR + '%')",
              "ORDER BY TPV.DESCRTIPVENDA"});
  // The note being edited is left out, or its own date would count as the last sale. A partner
  // with no other confirmed order or sale gives a null DiasSemVenda and 0 in Vezes.
  c[QStringLiteral("queParcSemVenda")] =
      resumoLetras::Linhas({"SELECT DATEDIFF(day,Max(DTNEG),GETDATE()) as DiasSemVenda",
              ", count(1) as Vezes",
              "FROM TGFCAB CAB (nolock)",
              "WHERE CAB.CODPARC = :CODPARC AND CAB.TIPMOV IN ('P', 'V')",
              "AND CAB.NUNOTA <> :NUNOTA AND CAB.STATUSNOTA = 'L'"});
  c[QStringLiteral("queQtdNotas")] = resumoLetras::Linhas({"SELECT ISNULL(COUNT(1), 0) AS QTDNOTAS",
                                             "FROM TGFCAB CAB",
                                             "WHERE CAB.CODPARC = :CODPARC AND CAB.TIPMOV = :TIPMOV",
                                             "AND CAB.STATUSNOTA = 'A'"});
  c[QStringLiteral("quePedPendentes")] = resumoLetras::Linhas({"SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.VLRNOTA",
                                                 "FROM TGFCAB CAB (nolock)",
                                                 "WHERE CAB.CODPARC = :CODPARC AND CAB.TIPMOV = :TIPMOV",
                                                 "AND CAB.PENDENTE = 'S' AND CAB.NUNOTA <> :NUNOTA",
                                                 "ORDER BY CAB.DTNEG"});
  // The join uses code and change date together, so it finds the version of the operation type the
  // note was recorded with, not the current one.
  c[QStringLiteral("queBuscaPedFrete")] =
      resumoLetras::Linhas({"SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.CODPARC",
              "FROM TGFCAB CAB (nolock) INNER JOIN TGFTOP TOP1 (nolock)",
              "ON TOP1.CODTIPOPER = CAB.CODTIPOPER AND TOP1.DHALTER = CAB.DHTIPOPER",
              "WHERE TOP1.PEDFRETE = 'S' AND CAB.PENDENTE = 'S' AND CAB.CODPARCTRANSP = :CODPARCTRANSP"});
  // Counts the other notes that already use the same freight order, with the current note excluded
  // so that it doesn't conflict with itself.
  c[QStringLiteral("queVerificaPedFrete")] =
      resumoLetras::Linhas({"SELECT COUNT(1) AS QTD FROM TGFCAB CAB (nolock)",
              "WHERE CAB.NUNOTAPEDFRET = :NUNOTAPEDFRET AND CAB.NUNOTA <> :NUNOTA"});
  // Adds up the freight of the notes tied to the order, the current one included. With no such
  // note the sum is null, not 0.
  c[QStringLiteral("queValorPedFrete")] = resumoLetras::Linhas({"SELECT SUM(CAB.VLRFRETE) AS VLRFRETE FROM TGFCAB CAB (nolock)",
                                                  "WHERE CAB.NUNOTAPEDFRET = :NUNOTAPEDFRET"});
  c[QStringLiteral("quePedFrete")] = resumoLetras::Linhas({"SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.VLRFRETE FROM TGFCAB CAB (nolock)",
                                             "WHERE CAB.NUNOTA = :NUNOTAPEDFRET"});
  c[QStringLiteral("queQtdReceitas")] = resumoLetras::Linhas({"SELECT COUNT(1) AS QTD",
                                                "FROM TGFITE ITE (nolock)",
                                                "INNER JOIN TGFPRO PRO (nolock) ON PRO.CODPROD = ITE.CODPROD",
                                                "WHERE ITE.NUNOTA = :NUNOTA AND PRO.RECEITUARIO = 'S'"});
  c[QStringLiteral("queQtdReceitasItens")] = resumoLetras::Linhas({"SELECT COUNT(1) AS QTD",
                                                     "FROM TGFITE ITE (nolock)",
                                                     "WHERE ITE.NUNOTA = :NUNOTA AND ITE.NUMRECEITA IS NOT NULL"});
  // The employee's company falls back to the note's company when empty, and the alias keeps the
  // column name the same in both cases.
  c[QStringLiteral("queSelecao")] =
      resumoLetras::Linhas({"SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, ISNULL(CAB.CODEMPFUNC, CAB.CODEMP) AS CODEMPFUNC",
              "FROM TGFCAB CAB",
              "WHERE CAB.TIPMOV = :TIPMOV",
              "ORDER BY CAB.NUNOTA DESC"});
  return r;
}

TConsultasDialetoResumo ConsultasResumoOracle() {
  TConsultasDialetoResumo r = ConsultasOriginaisResumo();
  // Subtracting dates in Oracle keeps the time of day, while DATEDIFF counts day boundaries: for a
  // note dated yesterday at midnight, noon today gives 1.5 here and 1 in the original text.
  resumoLetras::ConverteComum(r, QStringLiteral("SELECT SysDate - Max(DTNEG) as DiasSemVenda"), true);
  // NVL takes the same two arguments as ISNULL, so exchanging the name is enough in both queries.
  TrocaTextoLista(QStringLiteral("ISNULL("), r.Consultas[QStringLiteral("queQtdNotas")], QStringLiteral("NVL("));
  TrocaTextoLista(QStringLiteral("ISNULL"), r.Consultas[QStringLiteral("queSelecao")], QStringLiteral("NVL"));
  return r;
}

TConsultasDialetoResumo ConsultasResumoFirebird() {
  TConsultasDialetoResumo r = ConsultasOriginaisResumo();
  // Only negotiation types without an author group; the line is marked for
  // the filter that pastes the partner's groups in later.
  QStringList& tpv = r.Consultas[QStringLiteral("quedTGFTPV")];
  // Searching with the colon finds the parameter's line and not the one before it, which names
  // only the column. In the present text that is index 5, counted from 0.
  for (int i = 0; i < tpv.size(); ++i)
    if (tpv[i].contains(QStringLiteral(":GRUPOAUTOR"))) {
      // The first closing parenthesis ends the IN list, the second the group opened on the
      // previous line. Dropping either one leaves the statement unbalanced.
      tpv[i] = QStringLiteral("TPV.GRUPOAUTOR IN (' '))");
      // The index is stored for later use, so steps after this must not add or remove lines ahead
      // of it.
      r.LinhaGrupoAutor = i;
      break;
    }
  resumoLetras::ConverteComum(r, QStringLiteral("SELECT SysDate() - Max(DTNEG) as DiasSemVenda"), false);
  return r;
}

// ---- rights ------------------------------------------------------------------------------------

TDireitosResumo DireitosResumo(TDmTSI& dm, QChar letra) {
  TDireitosResumo d;
  // The five flags are filled by the call and share one kind of meaning, so their order is what
  // tells include, change, delete, properties and special rights apart.
  dm.PegaAcessoForm(ClasseResumo(letra), d.PodeIncluir, d.PodeAlterar, d.PodeExcluir, d.PodeProp, d.PodeEspeciais);
  return d;
}

namespace {
namespace resumoLetras {

// Codes of ours (subsystem 8) for the letters no central opens; the last
// digit 6 offers the six operations, the properties right included.
struct TCodigoProprio {
  char Letra;
  int Codigo;
};
// Both the menu lookup and the screen registration read this table, which keeps the code a window
// asks for equal to the code registered for it.
const TCodigoProprio kCodigosProprios[] = {{'Q', 8106}, {'K', 8116}, {'M', 8126}};

}  // namespace resumoLetras
}  // namespace

// The own codes are tried first, so Q, K and M don't depend on the menu model. The other letters
// take the tag of the first menu entry with their class name, ignoring case. 0 means an unknown
// letter or one that no entry opens.
int CodigoMenuResumo(QChar letra) {
  if (!resumoLetras::kLetras.contains(letra)) return 0;
  for (const resumoLetras::TCodigoProprio& c : resumoLetras::kCodigosProprios)
    if (letra == QLatin1Char(c.Letra)) return c.Codigo;
  const QString classe = ClasseResumo(letra);
  for (const TItemMenu& central : ModeloMenu().Centrais())
    for (const TItemMenu& entrada : central.Itens)
      if (entrada.Classe.compare(classe, Qt::CaseInsensitive) == 0) return entrada.Tag;
  return 0;
}

// Gives the letters of the own-code table a place in the menu model under "Lançamentos", named by
// the window title without its trailing space: Q becomes "Requisição". The class name registered
// is the one DireitosResumo asks about.
void RegistraTelasResumo(TModeloMenu& modelo) {
  const QString raiz = QStringLiteral("Lançamentos");
  for (const resumoLetras::TCodigoProprio& c : resumoLetras::kCodigosProprios) {
    const QChar letra = QLatin1Char(c.Letra);
    modelo.RegistraTela(8, c.Codigo, {raiz, LetraResumo(letra).Titulo.trimmed()}, ClasseResumo(letra));
  }
}
