// The type-60 registers of the state file: 60M per Z reduction and 60A per
// tax class totalised in it, held with their sort keys and written in one
// of the three orders the window offers.
#include <algorithm>

#include "base/DmTSI.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "fiscal/sintegra/Sintegra.h"
#include "platform/Exception.h"

namespace sintegra {

namespace {
namespace registros60 {

Decimal Val(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
QString Txt(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }
qint64 Int(const QVariantMap& l, const char* c) { return conv::Inteiro(l, c); }

}  // namespace registros60
}  // namespace

int ComparaHierarquia60(const TLinha60& a, const TLinha60& b) {
  const auto texto = [](const QString& chave) {
    if (chave.mid(2, 1) == QLatin1String("R")) return AlinhaEsquerda(chave.left(30), 30);
    return AlinhaEsquerda(chave.mid(3, 28), 28) + QString::number(OrdemTipo60(chave));
  };
  return ComparaTexto(texto(a.Chave), texto(b.Chave));
}

void OrdenaRegistros60(QList<TLinha60>& linhas, bool hierarquia) {
  // Stable, and the whole key decides between lines the order leaves
  // equal, so a file is always written in the same order.
  std::stable_sort(linhas.begin(), linhas.end(), [hierarquia](const TLinha60& a, const TLinha60& b) {
    const int c = hierarquia ? ComparaHierarquia60(a, b) : TdmSintegra::ComparaRegistro60({a.Chave}, {b.Chave});
    if (c != 0) return c < 0;
    return ComparaTexto(a.Chave, b.Chave) < 0;
  });
}

void TGeradorSintegra::GeraRegistro60MA(QList<TLinha60>& destino) {
  using namespace registros60;
  Progresso(QStringLiteral("60MA"), QString());
  const bool pe = EmpresaPE();
  const bool v0 = leiaute_ == 0;
  // One row per reduction and printer class; classes that map to the same
  // code are summed in the order met.
  struct TClasse {
    QString Codigo;
    Decimal Acumulado;
  };
  struct TReducao {
    QVariantMap Linha;
    QList<TClasse> Classes;
    Decimal Icms, Canc, Desc, Iss;
  };
  QList<TReducao> reducoes;
  for (const QVariantMap& r : consultas_->Reg60(o_.Empresa, o_.Inicio, o_.Fim)) {
    if (reducoes.isEmpty() || Int(reducoes.last().Linha, "NUECF") != Int(r, "NUECF")) reducoes.append({r, {}, {}, {}, {}, {}});
    TReducao& z = reducoes.last();
    const QString classe = ClasseTotalizador(Txt(r, "TRIBUTACAO")).toUpper();
    const Decimal acum = Val(r, "VLRACUM");
    z.Icms += Val(r, "VLRICMS");
    if (classe == QLatin1String("CANC")) z.Canc += acum;
    if (classe == QLatin1String("DESC")) z.Desc += acum;
    if (classe == QLatin1String("ISS")) z.Iss += acum;
    auto it = std::find_if(z.Classes.begin(), z.Classes.end(), [&](const TClasse& c) { return c.Codigo == classe; });
    if (it == z.Classes.end())
      z.Classes.append({classe, acum});
    else
      it->Acumulado += acum;
  }
  for (const TReducao& z : reducoes) {
    const QVariantMap& r = z.Linha;
    const QVariant dt = r.value(QStringLiteral("DTMOV"));
    const QString data = DataArquivo(conv::Nulo(dt) ? 0 : os::FromQDateTime(dt.toDateTime()));
    const QString serie = AlinhaEsquerda(SerieNota(conv::TextoBruto(r, "NROSERIE")), 20);
    const QString ordem = IntToStrZero(Int(r, "NROCAIXA") % 1000, 3);
    const Decimal totIni = Val(r, "TOTINI"), totFim = Val(r, "TOTFIM");
    QString m = QStringLiteral("60M") + data;
    if (v0) {
      m += ordem + serie.left(15) + AlinhaEsquerda(Txt(r, "MODDOC").toUpper(), 2) + IntToStrZero(Int(r, "CONTINI"), 6) +
           IntToStrZero(Int(r, "CONTFIM"), 6) + IntToStrZero(Int(r, "CONTZ"), 6) + Mascara(totIni, 14, 2) +
           Mascara(totFim, 14, 2) + Espacos(45);
    } else {
      m += serie + ordem + AlinhaEsquerda(Txt(r, "MODDOC").toUpper(), 2) + IntToStrZero(Int(r, "CONTINI"), 6) +
           IntToStrZero(Int(r, "CONTFIM"), 6) + IntToStrZero(Int(r, "CONTZ"), 6) +
           IntToStrZero(Int(r, "CONTREINICIO"), 3) + Mascara(totFim - totIni, 14, 2) + Mascara(totFim, 14, 2) +
           Espacos(37);
    }
    if (pe)
      m += Mascara(totIni, 11, 2) + Mascara(totFim - totIni - z.Canc - z.Desc - z.Iss, 11, 2) + Mascara(z.Icms, 11, 2) +
           QStringLiteral("00000");
    destino.append({QStringLiteral("60M") + data + serie + QLatin1Char('M'), m, pe ? 170 : 126});
    Progresso(QStringLiteral("60"), IntToStrZero(Int(r, "CONTZ"), 6));
    const QString serieA = v0 ? IntToStrZero(Int(r, "CODMAQ") % 1000, 3) : serie;
    for (const TClasse& c : z.Classes) {
      const QString a = QStringLiteral("60A") + data + serieA + AlinhaEsquerda(c.Codigo, 4) +
                        Mascara(c.Acumulado, 10, 2) + Espacos(v0 ? 96 : 79);
      destino.append({QStringLiteral("60A") + data + serie + QLatin1Char('A') + c.Codigo, a, 126});
      Progresso(QStringLiteral("60"), IntToStrZero(Int(r, "CONTZ"), 6));
    }
  }
}

void TGeradorSintegra::GeraRegistro60DIR(QList<TLinha60>& destino) {
  Q_UNUSED(destino);
  throw Exception(QStringLiteral("Os registros 60D, 60I e 60R ainda não são gerados por esta versão."));
}

int TGeradorSintegra::GeraRegistros60() {
  Progresso(QStringLiteral("60"), QString());
  QList<TLinha60> primeira, segunda;
  GeraRegistro60MA(primeira);
  const bool detalhe = o_.Reg60D || o_.Reg60I || o_.Reg60R;
  const auto grava = [this](const QList<TLinha60>& l) {
    for (const TLinha60& r : l) Grava(QStringLiteral("60"), r.Linha, QString(), r.Largura);
  };
  if (o_.Hierarquia60MADI) {
    if (detalhe) GeraRegistro60DIR(primeira);
    OrdenaRegistros60(primeira, true);
    grava(primeira);
    return static_cast<int>(primeira.size());
  }
  // "60M e 60A com Hierarquia": each 60M followed by its 60A, as built.
  if (!o_.Hierarquia60MA) OrdenaRegistros60(primeira, false);
  grava(primeira);
  if (detalhe) GeraRegistro60DIR(segunda);
  OrdenaRegistros60(segunda, false);
  grava(segunda);
  return static_cast<int>(primeira.size() + segunda.size());
}

}  // namespace sintegra
