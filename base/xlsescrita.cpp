#include "base/xlsescrita.h"

#include <QFile>
#include <QtEndian>
#include <cstring>
#include <vector>

#include "platform/Exception.h"

namespace xlsescrita {

namespace {

class Buffer {
 public:
  void U8(quint8 v) { b.append(static_cast<char>(v)); }
  void U16(quint16 v) {
    U8(v & 0xFF);
    U8(v >> 8);
  }
  void U32(quint32 v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void F64(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(static_cast<quint32>(bits));
    U32(static_cast<quint32>(bits >> 32));
  }
  void Utf16(const QString& s) {
    for (QChar c : s) U16(c.unicode());
  }
  QByteArray b;
};

void Registro(Buffer& saida, quint16 tipo, const QByteArray& corpo) {
  saida.U16(tipo);
  saida.U16(static_cast<quint16>(corpo.size()));
  saida.b.append(corpo);
}

QByteArray Bof(quint16 tipo) {
  Buffer c;
  c.U16(0x0600);
  c.U16(tipo);
  c.U16(0x0DBB);
  c.U16(0x07CC);
  c.U32(0);
  c.U32(0x06);
  return c.b;
}

// Cell XF indexes after the 16 standard ones.
quint16 IndiceXF(Formato f) {
  switch (f) {
    case Formato::Geral: return 15;
    case Formato::Inteiro: return 16;
    case Formato::Decimal2: return 17;
    case Formato::Data: return 18;
    case Formato::DataHora: return 19;
  }
  return 15;
}

QByteArray Xf(quint16 formato, bool estilo) {
  Buffer c;
  c.U16(0);                            // font
  c.U16(formato);                      // number format
  c.U16(estilo ? 0xFFF5 : 0x0001);     // locked; style XF with no parent, or cell XF of style 0
  c.U8(0x20);                          // bottom aligned
  c.U8(0);
  c.U8(0);
  c.U8(estilo ? 0xF4 : (formato ? 0x04 : 0x00));  // attributes of its own
  c.U32(0);
  c.U32(0);
  c.U16(0x20C0);                       // automatic pattern colours
  return c.b;
}

}  // namespace

void TPlanilhaSimples::Verifica(int linha, int coluna) const {
  if (coluna < 0 || coluna >= kMaxColunas)
    throw Exception(QStringLiteral("A planilha comporta no máximo %1 colunas.").arg(kMaxColunas));
  if (linha < 0 || linha >= kMaxLinhas)
    throw Exception(QStringLiteral("A planilha comporta no máximo %1 linhas.").arg(kMaxLinhas));
}

void TPlanilhaSimples::Texto(int linha, int coluna, const QString& texto) {
  Verifica(linha, coluna);
  celulas_[{linha, coluna}] = {texto.left(255), Formato::Geral};
}

void TPlanilhaSimples::Numero(int linha, int coluna, double valor, Formato formato) {
  Verifica(linha, coluna);
  celulas_[{linha, coluna}] = {valor, formato};
}

void TPlanilhaSimples::Data(int linha, int coluna, double serial, bool comHora) {
  Numero(linha, coluna, serial, comHora ? Formato::DataHora : Formato::Data);
}

QByteArray TPlanilhaSimples::Biff() const {
  // Globals.
  Buffer g;
  Registro(g, 0x0809, Bof(0x0005));
  {
    Buffer c;
    c.U16(1200);  // UTF-16 text
    Registro(g, 0x0042, c.b);
  }
  {
    Buffer c;
    c.U16(0);
    c.U16(0);
    c.U16(0x4000);
    c.U16(0x2000);
    c.U16(0x0038);
    c.U16(0);
    c.U16(0);
    c.U16(1);
    c.U16(0x0258);
    Registro(g, 0x003D, c.b);
  }
  for (int i = 0; i < 4; ++i) {
    Buffer c;
    c.U16(200);
    c.U16(0);
    c.U16(0x7FFF);
    c.U16(400);
    c.U16(0);
    c.U8(0);
    c.U8(0);
    c.U8(0);
    c.U8(0);
    const QString nome = QStringLiteral("Arial");
    c.U8(static_cast<quint8>(nome.size()));
    c.U8(1);
    c.Utf16(nome);
    Registro(g, 0x0031, c.b);
  }
  for (int i = 0; i < 15; ++i) Registro(g, 0x00E0, Xf(0, true));
  Registro(g, 0x00E0, Xf(0, false));   // 15 General
  Registro(g, 0x00E0, Xf(1, false));   // 16 "0"
  Registro(g, 0x00E0, Xf(2, false));   // 17 "0.00"
  Registro(g, 0x00E0, Xf(14, false));  // 18 short date
  Registro(g, 0x00E0, Xf(22, false));  // 19 date and time
  {
    Buffer c;
    c.U16(0x8000);  // built-in style "Normal" on XF 0
    c.U8(0);
    c.U8(0xFF);
    Registro(g, 0x0293, c.b);
  }
  const int posBoundSheet = g.b.size() + 4;
  {
    Buffer c;
    c.U32(0);  // patched below
    c.U8(0);
    c.U8(0);
    const QString nome = nomeAba_.left(31);
    c.U8(static_cast<quint8>(nome.size()));
    c.U8(1);
    c.Utf16(nome);
    Registro(g, 0x0085, c.b);
  }
  Registro(g, 0x000A, QByteArray());

  // The sheet.
  Buffer s;
  Registro(s, 0x0809, Bof(0x0010));
  int ultimaLinha = -1, ultimaColuna = -1;
  for (const auto& [pos, cel] : celulas_) {
    ultimaLinha = std::max(ultimaLinha, pos.first);
    ultimaColuna = std::max(ultimaColuna, pos.second);
  }
  {
    Buffer c;
    c.U32(0);
    c.U32(static_cast<quint32>(ultimaLinha + 1));
    c.U16(0);
    c.U16(static_cast<quint16>(ultimaColuna + 1));
    c.U16(0);
    Registro(s, 0x0200, c.b);
  }
  for (const auto& [pos, cel] : celulas_) {
    Buffer c;
    c.U16(static_cast<quint16>(pos.first));
    c.U16(static_cast<quint16>(pos.second));
    c.U16(IndiceXF(cel.formato));
    if (const QString* t = std::get_if<QString>(&cel.valor)) {
      c.U16(static_cast<quint16>(t->size()));
      c.U8(1);
      c.Utf16(*t);
      Registro(s, 0x0204, c.b);
    } else {
      c.F64(std::get<double>(cel.valor));
      Registro(s, 0x0203, c.b);
    }
  }
  {
    Buffer c;
    c.U16(0x06B6);
    c.U16(0);
    c.U16(0);
    c.U32(64);
    c.U16(0);
    c.U16(0);
    c.U32(0);
    Registro(s, 0x023E, c.b);
  }
  Registro(s, 0x000A, QByteArray());

  QByteArray r = g.b;
  qToLittleEndian<quint32>(static_cast<quint32>(g.b.size()), r.data() + posBoundSheet);
  r.append(s.b);
  return r;
}

QByteArray TPlanilhaSimples::Arquivo() const { return ArquivoComposto(QStringLiteral("Workbook"), Biff()); }

void TPlanilhaSimples::Salva(const QString& arquivo) const {
  const QByteArray dados = Arquivo();
  QFile f(arquivo);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size())
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(arquivo));
}

QByteArray ArquivoComposto(const QString& nome, const QByteArray& dados) {
  constexpr quint32 kFim = 0xFFFFFFFE, kLivre = 0xFFFFFFFF, kSetorFat = 0xFFFFFFFD;
  constexpr int kSetor = 512, kMini = 64, kCorte = 4096;
  const bool pequeno = dados.size() < kCorte;
  auto setores = [](qint64 bytes, int tam) { return static_cast<int>((bytes + tam - 1) / tam); };

  QByteArray conteudo = dados;  // what goes into regular sectors after the directory
  QByteArray miniFat;
  if (pequeno) {
    const int n = setores(dados.size(), kMini);
    Buffer mf;
    for (int i = 0; i < n; ++i) mf.U32(i + 1 < n ? static_cast<quint32>(i + 1) : kFim);
    miniFat = mf.b;
    conteudo.resize(static_cast<qsizetype>(n) * kMini, '\0');
  }
  const int setoresMiniFat = setores(miniFat.size(), kSetor);
  const int setoresConteudo = setores(conteudo.size(), kSetor);
  // The header lists the first 109 FAT sectors; a larger file lists the
  // rest in DIFAT sectors of 127 entries and a link to the next.
  constexpr quint32 kSetorDifat = 0xFFFFFFFC;
  auto difatPara = [](int fat) { return fat > 109 ? (fat - 109 + 126) / 127 : 0; };
  int setoresFat = 1;
  while (setoresFat * (kSetor / 4) < setoresFat + difatPara(setoresFat) + 1 + setoresMiniFat + setoresConteudo)
    ++setoresFat;
  const int setoresDifat = difatPara(setoresFat);
  if (setoresFat + setoresDifat > 0x7FFFFFF) throw Exception(QStringLiteral("Arquivo grande demais para o formato Excel 97-2003."));

  const quint32 inicioDifat = setoresFat;
  const quint32 setorDir = setoresFat + setoresDifat;
  const quint32 inicioMiniFat = setorDir + 1;
  const quint32 inicioConteudo = inicioMiniFat + setoresMiniFat;
  const int total = setoresFat + setoresDifat + 1 + setoresMiniFat + setoresConteudo;

  std::vector<quint32> fat(static_cast<size_t>(setoresFat) * (kSetor / 4), kLivre);
  for (int i = 0; i < setoresFat; ++i) fat[i] = kSetorFat;
  for (int i = 0; i < setoresDifat; ++i) fat[inicioDifat + i] = kSetorDifat;
  fat[setorDir] = kFim;
  auto cadeia = [&fat](quint32 inicio, int n) {
    for (int i = 0; i < n; ++i) fat[inicio + i] = i + 1 < n ? inicio + i + 1 : kFim;
  };
  cadeia(inicioMiniFat, setoresMiniFat);
  cadeia(inicioConteudo, setoresConteudo);

  Buffer h;
  h.b.append(QByteArray::fromHex("D0CF11E0A1B11AE1"));
  h.b.append(QByteArray(16, '\0'));
  h.U16(0x003E);
  h.U16(0x0003);
  h.U16(0xFFFE);
  h.U16(9);
  h.U16(6);
  h.b.append(QByteArray(6, '\0'));
  h.U32(0);
  h.U32(setoresFat);
  h.U32(setorDir);
  h.U32(0);
  h.U32(kCorte);
  h.U32(setoresMiniFat ? inicioMiniFat : kFim);
  h.U32(setoresMiniFat);
  h.U32(setoresDifat ? inicioDifat : kFim);
  h.U32(setoresDifat);
  for (int i = 0; i < 109; ++i) h.U32(i < setoresFat ? static_cast<quint32>(i) : kLivre);
  Buffer difat;
  for (int d = 0; d < setoresDifat; ++d) {
    for (int k = 0; k < 127; ++k) {
      const int i = 109 + d * 127 + k;
      difat.U32(i < setoresFat ? static_cast<quint32>(i) : kLivre);
    }
    difat.U32(d + 1 < setoresDifat ? inicioDifat + d + 1 : kFim);
  }

  auto entrada = [](Buffer& d, const QString& n, quint8 tipo, quint32 filho, quint32 inicio, quint32 tamanho) {
    QByteArray nomeBytes(64, '\0');
    for (int i = 0; i < n.size() && i < 31; ++i) qToLittleEndian<quint16>(n.at(i).unicode(), nomeBytes.data() + 2 * i);
    d.b.append(nomeBytes);
    d.U16(n.isEmpty() ? 0 : static_cast<quint16>((std::min<int>(n.size(), 31) + 1) * 2));
    d.U8(tipo);
    d.U8(1);
    d.U32(kLivre);
    d.U32(kLivre);
    d.U32(filho);
    d.b.append(QByteArray(16 + 4 + 16, '\0'));
    d.U32(inicio);
    d.U32(tamanho);
    d.U32(0);
  };
  Buffer dir;
  if (pequeno)
    entrada(dir, QStringLiteral("Root Entry"), 5, 1, inicioConteudo, static_cast<quint32>(conteudo.size()));
  else
    entrada(dir, QStringLiteral("Root Entry"), 5, 1, kFim, 0);
  entrada(dir, nome, 2, kLivre, pequeno ? 0 : inicioConteudo, static_cast<quint32>(dados.size()));
  entrada(dir, QString(), 0, kLivre, 0, 0);
  entrada(dir, QString(), 0, kLivre, 0, 0);

  QByteArray r = h.b;
  r.resize(kSetor, '\0');
  Buffer f;
  for (quint32 v : fat) f.U32(v);
  r.append(f.b);
  r.append(difat.b);
  r.append(dir.b);
  QByteArray mf = miniFat;
  if (!mf.isEmpty()) {
    Buffer livre;
    while ((mf.size() + livre.b.size()) % kSetor) livre.U32(kLivre);
    mf.append(livre.b);
  }
  r.append(mf);
  QByteArray c = conteudo;
  c.resize(static_cast<qsizetype>(setoresConteudo) * kSetor, '\0');
  r.append(c);
  Q_ASSERT(r.size() == kSetor * (1 + total));
  return r;
}

}  // namespace xlsescrita
