// Registers 74 (the inventory of a counting date at the chosen cost) and
// 75 (the products that the other registers of the file wrote).
#include <map>
#include <tuple>

#include "base/DmTSI.h"
#include "base/servicos/IDmEst.h"
#include "fiscal/books/tareROI.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "fiscal/sintegra/Sintegra.h"

namespace sintegra {

namespace {
namespace registros74 {

Decimal Val(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
QString Txt(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }
qint64 Int(const QVariantMap& l, const char* c) { return conv::Inteiro(l, c); }

// "1" own goods in the company's power, "2" own goods held by another,
// "3" goods of another held by the company.
QString CodigoPosse(const QString& tipo, qint64 codParc) {
  // The type is tested first, so goods of another get 3 whether or not a partner is given. For
  // type P the presence of a partner separates 2 from 1.
  if (tipo != QLatin1String("P")) return QStringLiteral("3");
  return codParc != 0 ? QStringLiteral("2") : QStringLiteral("1");
}

// One inventory line being summed.
struct TInventario {
  Decimal Qtd, Valor;
  // TipoItem and NCM are filled only for a company in PE and stay empty otherwise.
  QString Posse, TipoItem, NCM;
};

}  // namespace registros74
}  // namespace

// Returns the unit cost of one product, batch and location for the option chosen in the window.
// GeraRegistro74 multiplies it by the quantity.
Decimal TGeradorSintegra::CustoInventario(int codEmp, qint64 codProd, const QString& controle, int codLocal) {
  using namespace registros74;
  // An option outside 0 to 5 falls back to 0. This must come before the table is indexed, which
  // has exactly six entries.
  const int tipo = o_.CustoInventario < 0 || o_.CustoInventario > 5 ? 0 : o_.CustoInventario;
  // CUSGER and CUSREP appear twice because the date differs: options 2 and 3 read them at the
  // server's date, 4 and 5 at the counting date.
  static const char* const colunas[] = {"CUSMEDICM", "CUSSEMICM", "CUSGER", "CUSREP", "CUSGER", "CUSREP"};
  // The current costs are those of the server's date; the others those of
  // the counting date.
  const TDateTime data = tipo == 2 || tipo == 3 ? dm_.DataServidor() : o_.DataInventario;
  return Val(consultas_->Custo(codEmp, codProd, controle, codLocal, data), colunas[tipo]);
}

// Stock rows are first summed into the map, since batches, locations and raw materials may fall on
// the same product, and the lines are written from it afterwards. The uf parameter is used for the
// company's own goods outside PE.
int TGeradorSintegra::GeraRegistro74(const QString& cnpj, const QString& ie, const QString& uf) {
  using namespace registros74;
  Q_UNUSED(cnpj);
  Q_UNUSED(ie);
  const QString tipo = QStringLiteral("74");
  Progresso(tipo, QString());
  const bool pe = EmpresaPE();
  const qint64 grupoMP = dm_.ParamInteiro(QStringLiteral("SINTGRUPMP"));
  // Company, product, partner and kind, in that order.
  std::map<std::tuple<qint64, qint64, qint64, QString>, TInventario> inventario;
  // Finds the line of a key or creates it, looking up the product's data only on creation. The
  // reference returned remains valid when other lines are added, because std::map does not move
  // its elements.
  const auto linhaDe = [&](qint64 emp, qint64 prod, qint64 parc, const QString& tipoCte) -> TInventario& {
    const auto chave = std::make_tuple(emp, prod, parc, tipoCte.toUpper());
    auto it = inventario.find(chave);
    if (it == inventario.end()) {
      TInventario novo;
      novo.Posse = CodigoPosse(tipoCte, parc);
      if (pe) {
        const QVariantMap p = consultas_->Produto(static_cast<int>(emp), prod);
        // The use set for the company wins over the product's general one.
        const QString uso = Txt(p, "USOPRODEMP").isEmpty() ? Txt(p, "USOPROD") : Txt(p, "USOPRODEMP");
        // M gives 2, V gives 5, and any other use, empty included, gives 1.
        novo.TipoItem = uso == QLatin1String("M") ? QStringLiteral("2") : uso == QLatin1String("V") ? QStringLiteral("5")
                                                                                                  : QStringLiteral("1");
        novo.NCM = Txt(p, "NCM").left(8);
        // Without an NCM on the product, the first eight characters of its IPI classification's
        // code are used.
        if (novo.NCM.isEmpty()) novo.NCM = Txt(consultas_->IPI(static_cast<int>(Int(p, "CODIPI"))), "CODFISIPI").left(8);
      }
      it = inventario.emplace(chave, novo).first;
    }
    return it->second;
  };
  for (const QVariantMap& r : consultas_->Reg74(o_.Empresa, o_.DataInventario, o_.Reg74Zero)) {
    const qint64 emp = Int(r, "CODEMP"), prod = Int(r, "CODPROD"), parc = Int(r, "CODPARC");
    const QString tipoCte = Txt(r, "TIPO");
    const QString controle = conv::TextoBruto(r, "CONTROLE");
    const int local = static_cast<int>(Int(r, "CODLOCAL"));
    const Decimal qtdEst = Val(r, "QTDEST");
    // A SINTGRUPMP of zero turns this replacement off, and each item is then reported as itself.
    if (grupoMP != 0 && Int(r, "CODGRUPOPROD") == grupoMP) {
      // A produced item is reported as the raw materials of its latest
      // production note, in proportion to the quantity produced.
      for (const QVariantMap& mp : consultas_->MateriasPrimas(static_cast<int>(emp), prod, controle, o_.DataInventario)) {
        const qint64 codMP = Int(mp, "CODPROD");
        const Decimal produzido = Val(mp, "QTDPA");
        // The quantity produced is the divisor of the proportion below. A zero leaves the material
        // out and adds a warning for the user, and the loop goes on with the next one.
        if (produzido.Zero()) {
          avisos_.append(QStringLiteral("Registro 74: a nota de produção %1 do produto %2 não tem quantidade "
                                        "produzida; a matéria-prima %3 não foi informada.")
                             .arg(Int(mp, "NUNOTA"))
                             .arg(prod)
                             .arg(codMP));
          continue;
        }
        const QVariant dtNeg = mp.value(QStringLiteral("DTNEG"));
        const QVariantMap custoMP = consultas_->Custo(static_cast<int>(emp), codMP, conv::TextoBruto(mp, "CONTROLE"),
                                                      static_cast<int>(Int(mp, "CODLOCAL")),
                                                      os::FromQDateTime(dtNeg.toDateTime()));
        // The replacement cost at the note's date serves only to decide whether the material
        // counts; the value reported comes from CustoInventario. The test stands before linhaDe so
        // that a rejected material does not leave an empty line.
        if ((Val(custoMP, "CUSREP") * Val(mp, "QTDNEG")).Sinal() <= 0) continue;
        TInventario& l = linhaDe(emp, codMP, parc, tipoCte);
        // With 50 in stock and a note that used 30 of the material to produce 100, the share is 50
        // * 30 / 100 = 15.
        const Decimal qtd = qtdEst * Val(mp, "QTDNEG") / produzido;
        l.Qtd += qtd;
        if (!qtd.Zero())
          l.Valor += (CustoInventario(static_cast<int>(emp), codMP, controle, local) * qtd).Arredonda(2);
      }
      // The produced item gets no line of its own from this row.
      continue;
    }
    // The line is created before the quantity is looked at, so a row with zero stock still gives a
    // line, with no value added.
    TInventario& l = linhaDe(emp, prod, parc, tipoCte);
    l.Qtd += qtdEst;
    // Each row is rounded to cents before it is added: two rows worth 1.004 give 2.00, whereas
    // rounding their sum of 2.008 would give 2.01.
    if (!qtdEst.Zero()) l.Valor += (CustoInventario(static_cast<int>(emp), prod, controle, local) * qtdEst).Arredonda(2);
  }
  const QString dia = DataArquivo(o_.DataInventario);
  int n = 0;
  for (const auto& [chave, l] : inventario) {
    const auto& [emp, prod, parc, tipoCte] = chave;
    Q_UNUSED(emp);
    Q_UNUSED(tipoCte);
    QString cnpjDono, ieDono, ufDono;
    // For own goods in its power a PE company leaves the state blank; elsewhere the company's
    // state is written. The CNPJ is fourteen zeros in both cases.
    if (pe && (l.Posse == QLatin1String("1") || l.Posse == QLatin1String("4") || l.Posse == QLatin1String("5"))) {
      cnpjDono = QString(14, QLatin1Char('0'));
      ieDono = Espacos(14);
      ufDono = Espacos(2);
    } else if (l.Posse != QLatin1String("1")) {
      // Goods held by another and goods of another both carry the partner's data. An exempt
      // registration is written as the word ISENTO, any other as digits alone.
      const TParceiroArquivo p = DadosParceiro(parc);
      cnpjDono = ZerosEsquerda(SoNumerosPR(p.CNPJ), 14);
      ieDono = EhIsento(p.IE) ? AlinhaEsquerda(QStringLiteral("ISENTO"), 14) : AlinhaEsquerda(SoNumerosPR(p.IE), 14);
      ufDono = AlinhaEsquerda(p.UF, 2);
    } else {
      cnpjDono = QString(14, QLatin1Char('0'));
      ieDono = Espacos(14);
      ufDono = AlinhaEsquerda(uf, 2);
    }
    const QString codigo = CodigoProdutoArquivo(QString::number(prod));
    RegistraProduto75(prod, codigo.trimmed());
    QString linha = tipo + dia + codigo + Mascara(l.Qtd, 10, 3) + Quantia(l.Valor, 13) + l.Posse + cnpjDono +
                    ieDono + ufDono + Espacos(45);
    if (pe) {
      // The unit value is cut, not rounded: 20.00 over 3 gives 6.66. A zero quantity gives zero
      // instead of dividing. These fields add 20 positions, from 126 to 146.
      const Decimal unitario = l.Qtd.Zero() ? Decimal() : (l.Valor / l.Qtd).Trunca(2);
      linha += AlinhaEsquerda(l.TipoItem, 1) + Mascara(unitario, 12, 2) + QStringLiteral("00000");
    }
    Grava(tipo, linha, codigo.trimmed(), pe ? 146 : 126);
    // The NCM has no field in the line, so it is kept here with the possession code, item type and
    // value.
    if (pe) inventarioPE_.append({l.Posse, l.TipoItem, l.NCM, l.Valor});
    ++n;
  }
  return n;
}

// Must run after the registers that call RegistraProduto75, because outside the ROI mode the list
// they fill decides which products are written.
int TGeradorSintegra::GeraRegistro75() {
  using namespace registros74;
  const QString tipo = QStringLiteral("75");
  Progresso(tipo, QString());
  // The products the other registers wrote, by code (the list serves this
  // file only); in the ROI file the products of the period's notes.
  const std::map<QString, qint64> produtos = TomaProdutos75();
  QList<QVariantMap> roi;
  // The ROI file ignores the registered products and follows its own query. In either mode an
  // empty source gives no register 75 at all.
  if (o_.ModoROI) {
    const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, o_.ModoROI};
    roi = consultas_->Reg75ROI(f, o_.TirarISS);
    if (roi.isEmpty()) return 0;
  } else if (produtos.empty()) {
    return 0;
  }
  const QString periodo = DataArquivo(o_.Inicio) + DataArquivo(o_.Fim);
  const bool pe = EmpresaPE();
  const QString ufEmpresa = conv::Texto(Empresa(), "UF");
  const int cidade = static_cast<int>(Int(FlagsEmpresa(), "CODCID"));
  TDmEst& est = RegistroDmEst::Instancia();
  int n = 0;
  // One line: the product's NCM, description, unit, tax situation and rates.
  const auto linha = [&](qint64 codProd, const QString& codigo, const QString& codigoRoi) {
    const QVariantMap p = consultas_->Produto(o_.Empresa, codProd);
    const QList<TDmEst::TAliquotaInterna> aliquotas =
        est.AbreAliquotaInterna(ufEmpresa, static_cast<int>(codProd), cidade, static_cast<int>(Int(p, "CODGRUPOPROD")));
    // Only the first internal rate found is used. With none, a default-constructed one stands in,
    // so the product is still written.
    const TDmEst::TAliquotaInterna a = aliquotas.isEmpty() ? TDmEst::TAliquotaInterna() : aliquotas.first();
    // NCM and IPI rate: the classification's, the product's NCM first.
    QString ncm = QStringLiteral("00000000");
    Decimal ipi;
    const QVariantMap classif = consultas_->IPI(static_cast<int>(Int(p, "CODIPI")));
    if (!classif.isEmpty()) {
      const QString fis = Txt(classif, "CODFISIPI");
      // An empty or "0" classification code leaves the eight zeros. The product's own NCM, tested
      // afterwards, replaces whatever was found here, while the IPI rate comes from the
      // classification alone.
      if (!fis.isEmpty() && fis != QLatin1String("0")) ncm = AlinhaEsquerda(fis, 8);
      ipi = Val(classif, "PERCENTUAL");
    }
    if (!Txt(p, "NCM").isEmpty()) ncm = AlinhaEsquerda(Txt(p, "NCM").left(8), 8);
    const Decimal aliq = Decimal::De(a.Aliq), reducao = Decimal::De(a.RedBase);
    // The field has two integer digits, so a reduction of 100 or more does not fit and is written
    // as 0000. Layout 2 has three digits there and writes the reduction itself.
    const QString reducao4 = reducao >= Decimal::Inteiro(100) ? QStringLiteral("0000") : Mascara(reducao, 2, 2);
    // One character of origin and two of tax code: origin 1 with code 20 gives 120.
    const QString situacao = ZerosEsquerda(Txt(p, "ORIGPROD"), 1) + IntToStrZero(a.CodTrib, 2);
    QString l = tipo + periodo + codigo + ncm +
                AlinhaEsquerda(RemoveAcentos(conv::TextoBruto(p, "DESCRPROD").trimmed()), 53) +
                AlinhaEsquerda(Txt(p, "CODVOL"), 6);
    // The ROI line holds a product code of 12 positions instead of 14 and uses the other two for
    // the ROI code. Layout 2 has no tax situation and gives its three positions to a wider IPI
    // rate, a wider reduction and one more zero. All three forms end at 126.
    if (o_.ModoROI)
      l += AlinhaEsquerda(codigoRoi.isNull() ? QString() : codigoRoi, 2) + situacao + Mascara(ipi, 2, 2) +
           Mascara(aliq, 2, 2) + reducao4 + QString(12, QLatin1Char('0'));
    else if (leiaute_ == 2)
      l += Mascara(ipi, 3, 2) + Mascara(aliq, 2, 2) + Mascara(reducao, 3, 2) + QString(13, QLatin1Char('0'));
    else
      l += situacao + Mascara(ipi, 2, 2) + Mascara(aliq, 2, 2) + reducao4 + QString(12, QLatin1Char('0'));
    // Fourteen spaces and six zeros bring the PE line to 146.
    if (pe) l += Espacos(14) + QStringLiteral("000000");
    Grava(tipo, l, codigo.trimmed(), pe ? 146 : 126);
    ++n;
  };
  if (o_.ModoROI) {
    const TdmTareROI& tare = TdmTareROI::Instancia(dm_);
    for (const QVariantMap& r : roi) {
      const qint64 codProd = Int(r, "CODPROD");
      const QVariantMap p = consultas_->Produto(o_.Empresa, codProd);
      // The code is built here and not by CodigoProdutoArquivo because it must fill exactly 12
      // positions, with zeros on the left or spaces on the right as the option says.
      const QString codigo = QString::number(codProd);
      linha(codProd, o_.CodigoProdutoZeros ? ZerosEsquerda(codigo, 12) : AlinhaEsquerda(codigo, 12),
            tare.CodigoProdutoROI(Txt(p, "CODPRODROI"), Txt(p, "TIPSUBST"), static_cast<int>(Int(r, "CODCFO")),
                                  Txt(r, "CLASSIFICMS")));
    }
    return n;
  }
  // The map is sorted by code as text, so 10 comes before 9. Codes were registered trimmed, and
  // CodigoProdutoArquivo gives them their width in the line again.
  for (const auto& [codigo, codProd] : produtos) linha(codProd, CodigoProdutoArquivo(codigo), QString());
  return n;
}

}  // namespace sintegra
