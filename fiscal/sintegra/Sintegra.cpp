// The state file's record conventions, its shared routines, the driver of
// a run and registers 10, 11 and 90.
#include "fiscal/sintegra/Sintegra.h"
#include "fiscal/sintegra/estadoSintegra.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

#include "base/DmTSI.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/os/Codec.h"

namespace sintegra {

namespace {
namespace sintegraArquivo {

QString So(const QString& t, const QString& aceitos) {
  QString r;
  for (QChar c : t)
    if (c.isDigit() && c.unicode() < 128 ? true : aceitos.contains(c)) r.append(c);
  return r;
}

// A whole number from a text of register 11; anything else stops the run.
int InteiroDoEndereco(const QString& t, const char* campo) {
  bool ok = false;
  const int v = t.trimmed().toInt(&ok);
  if (!ok)
    throw Exception(QStringLiteral("Registro 11: o %1 do endereço da empresa (\"%2\") não é um número inteiro.")
                        .arg(QString::fromUtf8(campo), t.trimmed()));
  return v;
}

}  // namespace sintegraArquivo
}  // namespace

// ---- Shared routines -------------------------------------------------------

QString SoNumeros(const QString& t) { return sintegraArquivo::So(t, QString()); }

QString SoNumerosPR(const QString& t) {
  const QString r = sintegraArquivo::So(t, QStringLiteral("PRpr"));
  return r.isEmpty() ? QStringLiteral("0") : r;
}

QString ZerosEsquerda(const QString& t, int largura) {
  return (t.size() >= largura ? t : QString(largura - t.size(), QLatin1Char('0')) + t).left(largura);
}

QString Quantia(Decimal v, int largura) {
  return SoNumeros(v.Arredonda(2).Abs().Texto(2)).rightJustified(largura, QLatin1Char('0'));
}

QString DataArquivo(TDateTime d) { return os::ToQDate(d).toString(QStringLiteral("yyyyMMdd")); }

bool EhIsento(const QString& t) {
  return t.trimmed().isEmpty() || t.toUpper().contains(QLatin1String("ISENTO"));
}

QString FormataInscricao(const QString& tipPessoa, const QString& classifIcms, const QString& inscricao) {
  if (EhIsento(inscricao) || (tipPessoa == QLatin1String("F") && classifIcms != QLatin1String("P")))
    return AlinhaEsquerda(QStringLiteral("ISENTO"), 14);
  return AlinhaEsquerda(SoNumerosPR(inscricao), 14);
}

QString FormataTelefone(const QString& t, int tamanhoColuna) {
  const QString ddd = ZerosEsquerda(SoNumerosPR(t.left(4)), 4).right(2);
  const int digitos = tamanhoColuna == 13 && t.size() == 13 ? 9 : 8;
  const QString numero = ZerosEsquerda(SoNumerosPR(t.mid(4, digitos)), digitos).right(digitos);
  return ddd + numero;
}

QString SerieNota(const QString& serie) {
  const QString s = serie.trimmed().toUpper();
  return s.startsWith(QLatin1Char('U')) ? QStringLiteral("U") : s;
}

qint64 NumeroNota6(qint64 numero) {
  const qint64 a = numero < 0 ? -numero : numero;
  if (a <= 999999) return numero;
  return (numero < 0 ? -1 : 1) * (a % 1000000);
}

QString Numero6(qint64 numero) {
  const qint64 n = NumeroNota6(numero);
  return IntToStrZero(n < 0 ? -n : n, 6);
}

QString Mascara(Decimal v, int inteiros, int casas) {
  return SoNumeros(v.Abs().Arredonda(casas).Texto(casas)).rightJustified(inteiros + casas, QLatin1Char('0'));
}

QString DataOuZeros(TDateTime d) { return d == 0 ? QStringLiteral("00000000") : DataArquivo(d); }

QString CodigoProdutoItem(const QString& produtoNfe, qint64 codProd) {
  const QString t = produtoNfe.trimmed();
  return t.isEmpty() ? QString::number(codProd) : t;
}

QString CodigoPRODEPE(const QString& prodepe, const QString& apura, const QString& indesp) {
  if (prodepe != QLatin1String("S")) return QStringLiteral("0000");
  return (apura.trimmed().isEmpty() ? QStringLiteral("01") : apura.trimmed()) +
         (indesp.trimmed().isEmpty() ? QStringLiteral("01") : indesp.trimmed());
}

QString LetraSituacao60(int situacao) {
  static const char* const letras[] = {"T", "F", "I", "N"};
  return situacao >= 0 && situacao <= 3 ? QLatin1String(letras[situacao]) : QStringLiteral(" ");
}

QString SituacaoAliquota60(int situacao, Decimal aliquota) {
  if (situacao == 0) return Mascara(aliquota, 2, 2);
  if (situacao >= 1 && situacao <= 3) return AlinhaEsquerda(LetraSituacao60(situacao), 4);
  return Espacos(4);
}

int OrdemTipo60(const QString& linha) {
  static const QStringList tipos{QStringLiteral("60M"), QStringLiteral("60A"), QStringLiteral("60D"),
                                 QStringLiteral("60I"), QStringLiteral("60R")};
  const qsizetype i = tipos.indexOf(linha.left(3));
  return i < 0 ? 0 : static_cast<int>(i) + 1;
}

int ComparaTexto(const QString& a, const QString& b) {
  const int c = QString::compare(a, b, Qt::CaseSensitive);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

QString ClasseTotalizador(const QString& tributacao) {
  const QString t = tributacao.trimmed();
  const auto digito = [&](int i) { return t.size() > i && t[i].isDigit(); };
  const auto car = [&](int i) { return t.size() > i ? t[i] : QChar(); };
  if (t == QLatin1String("Can-S")) return QStringLiteral("ISS");
  if (t == QLatin1String("Can-T") || t == QLatin1String("CANC")) return QStringLiteral("CANC");
  if (t == QLatin1String("DS")) return QStringLiteral("ISS");
  if (t == QLatin1String("DT") || t == QLatin1String("DESC")) return QStringLiteral("DESC");
  if (t.startsWith(QLatin1String("IS")) || t.startsWith(QLatin1String("FS")) || t.startsWith(QLatin1String("NS")) ||
      (car(2) == QLatin1Char('S') && !t.startsWith(QLatin1String("DESC"))))
    return QStringLiteral("ISS");
  if (digito(0) && car(2) == QLatin1Char('T')) return t.mid(3, 4);
  if (digito(0) && digito(2)) return t.left(4);
  if (t.startsWith(QLatin1Char('I'))) return QStringLiteral("I");
  if (t.startsWith(QLatin1Char('N'))) return QStringLiteral("N");
  if (t.startsWith(QLatin1Char('F'))) return QStringLiteral("F");
  return t;
}

int VersaoLeiaute(TDateTime fim) {
  const int ano = os::ToQDate(fim).year();
  return ano <= 2002 ? 0 : ano == 2003 ? 1 : 2;
}

bool PeriodoValido(TDateTime inicio, TDateTime fim) {
  if (inicio == 0 || fim == 0 || os::DateOf(inicio) > os::DateOf(fim)) return false;
  const int ai = os::ToQDate(inicio).year(), af = os::ToQDate(fim).year();
  if (ai < 2003 && af > 2002) return false;
  if (ai == 2003 && af >= 2004) return false;
  return true;
}

void ValidaFiltros(const TOpcoesSintegra& o) {
  if (o.Empresa < 0) throw Exception(QStringLiteral("A empresa deve ser informada."));
  if (!PeriodoValido(o.Inicio, o.Fim)) throw Exception(QStringLiteral("Período inválido."));
  if (!o.ModoROI && o.Arquivo.trimmed().isEmpty()) throw Exception(QStringLiteral("O arquivo deve ser informado."));
  if (!o.Entradas && !o.Saidas && !o.ImpFiscal)
    throw Exception(QStringLiteral("Não foi escolhido nenhum filtro para notas."));
  if (o.Reg88STES && !o.Reg74)
    throw Exception(QStringLiteral("Para gerar o opcional \"88 ST ES\" o \"74 - Inventário\" deve ser marcado também."));
  if (o.Reg74 && o.DataInventario == 0)
    throw Exception(QStringLiteral("Para gerar o \"74 - Inventário\", a data deve ser informada."));
  if ((o.Reg74 || o.Reg88SP2 || o.Restituicao88) && o.DataInventario == 0)
    throw Exception(QStringLiteral("A data do inventário deve ser informada."));
  if (o.Reg88SP5 && (o.SituacaoSP5 < 0 || o.SituacaoSP5 > 1))
    throw Exception(QStringLiteral("Informe o código da situação de ressarcimento de ST."));
  if (o.Reg88SP5 && o.VistoSP5 == 0)
    throw Exception(QStringLiteral("A data do visto para ressarcimento deve ser informada."));
  if (o.Reg88SP3 && o.GruposICMS88SP3.isEmpty())
    throw Exception(QStringLiteral("\"Grupos de ICMS p/Benefício\" deve ser informado."));
}

QString CaminhoArquivo(const TOpcoesSintegra& o) {
  QString nome = o.Arquivo.trimmed();
  if (o.VariasEmpresas) {
    const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
    const QString codigo = IntToStrZero(o.Empresa, 3);
    nome = ponto < 0 ? nome + codigo : nome.left(ponto) + codigo + nome.mid(ponto);
  }
  return QDir(o.Pasta).filePath(nome);
}

QString TextoEmpresasEscolhidas(const QList<int>& empresas) {
  QString t;
  for (int e : empresas) t += IntToStrZero(e, 5) + QLatin1Char('-');
  return t;
}

QList<int> EmpresasEscolhidas(const QString& texto) {
  QList<int> r;
  for (const QString& p : texto.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int v = p.trimmed().toInt(&ok);
    if (ok) r.append(v);
  }
  return r;
}

QStringList LinhasRegistro90(const QString& cnpj, const QString& ie, const std::map<QString, int>& contagens) {
  static const char* const ordem[] = {"50", "51", "52", "53", "54", "55", "60", "61", "70", "71", "74", "75", "85", "86", "88"};
  QString pares;
  int soma = 0;
  for (const char* tipo : ordem) {
    const auto it = contagens.find(QLatin1String(tipo));
    if (it == contagens.end() || it->second <= 0) continue;
    pares += QLatin1String(tipo) + IntToStrZero(it->second, 8);
    soma += it->second;
  }
  pares += QStringLiteral("99XXXXXXXX");
  QStringList pedacos;
  for (qsizetype i = 0; i < pares.size(); i += 90) pedacos.append(pares.mid(i, 90));
  const int linhas = static_cast<int>(pedacos.size());
  const QString total = QStringLiteral("99") + IntToStrZero(soma + 2 + linhas, 8);
  QStringList r;
  for (QString p : pedacos) {
    p.replace(QStringLiteral("99XXXXXXXX"), total);
    r.append(QStringLiteral("90") + cnpj + ie + AlinhaEsquerda(p, 95) + QString::number(linhas));
  }
  return r;
}

QString LinhaRegistro90ROI(const QString& cnpj, const QString& ie, const std::map<QString, int>& contagens) {
  QString bloco = QStringLiteral("10000000011100000001");
  int soma = 3;
  for (const char* tipo : {"50", "52", "53", "54", "75"}) {
    const auto it = contagens.find(QLatin1String(tipo));
    if (it == contagens.end() || it->second <= 0) continue;
    bloco += QLatin1String(tipo) + IntToStrZero(it->second, 8);
    soma += it->second;
  }
  return QStringLiteral("90") + cnpj + ie + AlinhaEsquerda(bloco, 87) + IntToStrZero(soma, 8) + QStringLiteral("1");
}

QString NomeArquivoROI(const QString& cnpj, TDateTime fim, TDateTime agora) {
  return QStringLiteral("ROI") + cnpj + os::ToQDate(fim).toString(QStringLiteral("ddMMyyyy")) +
         os::ToQDateTime(agora).toString(QStringLiteral("HHmmss")) + QStringLiteral(".txt");
}

// ---- The run ---------------------------------------------------------------

TGeradorSintegra::TGeradorSintegra(TDmTSI& dm, const TOpcoesSintegra& o, TProgressoSintegra* progresso)
    : dm_(dm), o_(o), progresso_(progresso), e_(std::make_unique<Estado>()) {}

TGeradorSintegra::~TGeradorSintegra() = default;

QVariantMap& TGeradorSintegra::Empresa() {
  if (!e_->empresaLida) {
    e_->empresa = consultas_->Reg10(o_.Empresa);
    e_->empresaLida = true;
  }
  return e_->empresa;
}

QVariantMap& TGeradorSintegra::FlagsEmpresa() {
  if (!e_->flagsLidas) {
    e_->flags = consultas_->FlagsEmpresa(o_.Empresa);
    e_->flagsLidas = true;
  }
  return e_->flags;
}

QString TGeradorSintegra::CodigoProdutoArquivo(const QString& codigo) {
  const QString t = codigo.trimmed();
  return o_.CodigoProdutoZeros ? ZerosEsquerda(t, 14) : AlinhaEsquerda(t, 14).left(14);
}

void TGeradorSintegra::RegistraProduto75(qint64 codProd, const QString& codigo) {
  const QString c = codigo.trimmed().isEmpty() ? QString::number(codProd) : codigo.trimmed();
  e_->produtos75.emplace(c, codProd);
}

const std::map<QString, qint64>& TGeradorSintegra::Produtos75() const { return e_->produtos75; }

std::map<QString, qint64> TGeradorSintegra::TomaProdutos75() {
  std::map<QString, qint64> r;
  r.swap(e_->produtos75);
  return r;
}

void TGeradorSintegra::Adia(const QString& tipo, const QString& linha) { e_->adiadas.append({tipo, linha}); }

bool TGeradorSintegra::EmpresaPE() { return conv::Texto(Empresa(), "UF") == QLatin1String("PE"); }

QString TGeradorSintegra::CNPJEmpresa() { return ZerosEsquerda(SoNumerosPR(conv::Texto(Empresa(), "CGC")), 14); }

void TGeradorSintegra::ValidaIdentificacaoEmpresa() {
  // The file writes an empty number as zeros: a blank or zero CNPJ and a
  // blank registration are what the clerk left empty.
  auto semDigitos = [](const QString& t) {
    for (const QChar ch : t)
      if (ch.isDigit() && ch != QLatin1Char('0')) return false;
    return true;
  };
  if (semDigitos(conv::Texto(Empresa(), "CGC")))
    throw Exception(QStringLiteral("A empresa %1 está sem CNPJ no cadastro de empresas: o arquivo não foi gerado.")
                        .arg(o_.Empresa));
  if (InscricaoEmpresa(14).trimmed() == QLatin1String("0"))
    throw Exception(
        QStringLiteral("A empresa %1 está sem inscrição estadual no cadastro de empresas: o arquivo não foi gerado.")
            .arg(o_.Empresa));
}

void TGeradorSintegra::ProcuraNotasFora() {
  // The file is made of the book rows: a confirmed note whose book rows were
  // never generated, or a row without a document model, is silently absent
  // unless it is named here.
  notasFora_.clear();
  conv::Binds b{{QStringLiteral("E"), conv::Int(o_.Empresa)},
                {QStringLiteral("I"), conv::DataHora(os::DateOf(o_.Inicio))},
                {QStringLiteral("F"), conv::DataHora(os::DateOf(o_.Fim) + 1)}};
  QString lado;
  if (!(o_.Entradas && o_.Saidas)) {
    lado = QStringLiteral(" AND TPO.ATUALLIVFIS = :LADO");
    b.append({QStringLiteral("LADO"), conv::Txt(o_.Entradas ? QStringLiteral("E") : QStringLiteral("S"))});
  }
  auto numeros = [&](const QString& sql) {
    QStringList r;
    for (const QVariantMap& l : conv::Linhas(dm_.dba, sql, b)) r << QString::number(conv::Inteiro(l, "NUMNOTA"));
    return r;
  };
  const QStringList semLivro = numeros(
      QStringLiteral("SELECT DISTINCT CAB.NUMNOTA FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER "
                     "AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.CODEMP = :E AND CAB.STATUSNOTA = 'L' "
                     "AND COALESCE(TPO.ATUALLIVFIS, 'N') <> 'N' AND ((CAB.DTNEG >= :I AND CAB.DTNEG < :F) OR "
                     "(CAB.DTENTSAI >= :I AND CAB.DTENTSAI < :F))") +
      lado + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM TGFLIV LIV WHERE LIV.NUNOTA = CAB.NUNOTA) ORDER BY 1"));
  if (!semLivro.isEmpty()) {
    const bool geraLivros =
        dm_.dba.SelectValue(QStringLiteral("SELECT GERARLIVROS FROM TGFEMP WHERE CODEMP = :E"),
                            {{QStringLiteral("E"), conv::Int(o_.Empresa)}})
            .toString() == QLatin1String("S");
    notasFora_ << (geraLivros ? QStringLiteral("Notas confirmadas do período sem livro fiscal (gere os livros fiscais "
                                               "do período e o arquivo de novo): %1.")
                              : QStringLiteral("A empresa %2 não gera livros fiscais (GERARLIVROS no cadastro da "
                                               "empresa): as notas confirmadas do período ficaram de fora: %1.")
                                    .arg(QStringLiteral("%1"), QString::number(o_.Empresa)))
                      .arg(semLivro.join(QStringLiteral(", ")));
  }
  if (!lado.isEmpty()) b.removeLast();
  QString ladoLivro;
  if (!(o_.Entradas && o_.Saidas)) {
    ladoLivro = QStringLiteral(" AND LIV.ENTSAI = :LADO");
    b.append({QStringLiteral("LADO"), conv::Txt(o_.Entradas ? QStringLiteral("E") : QStringLiteral("S"))});
  }
  const QStringList semModelo = numeros(
      QStringLiteral("SELECT DISTINCT LIV.NUMNOTA FROM TGFLIV LIV WHERE LIV.CODEMP = :E AND LIV.DHMOV >= :I AND "
                     "LIV.DHMOV < :F AND LIV.ORIGEM IN ('E', 'A') AND COALESCE(LIV.CODMODDOC, 0) = 0") +
      ladoLivro + QStringLiteral(" ORDER BY 1"));
  if (!semModelo.isEmpty())
    notasFora_ << QStringLiteral("Notas do período sem modelo de documento no livro fiscal (informe o modelo na TOP "
                                 "ou na nota e gere os livros fiscais de novo): %1.")
                      .arg(semModelo.join(QStringLiteral(", ")));
  avisos_ += notasFora_;
}

QString TGeradorSintegra::InscricaoEmpresa(int largura) {
  QString insc = conv::Texto(Empresa(), "INSCESTAD");
  const QString uf = o_.UF.trimmed().toUpper();
  if (o_.InscricaoEstadoDestino && !uf.isEmpty() && uf != QLatin1String("TODAS")) {
    bool existe = false;
    const QString daUF = consultas_->InscricaoUF(o_.Empresa, uf, &existe);
    if (existe) insc = daUF;
  }
  insc = insc.trimmed().toUpper();
  return AlinhaEsquerda(insc == QLatin1String("ISENTO") ? insc : SoNumerosPR(insc), largura);
}

QString TGeradorSintegra::ModeloFiscal(int codModDoc) {
  auto it = e_->modelos.find(codModDoc);
  if (it == e_->modelos.end()) it = e_->modelos.insert(codModDoc, dm_.CodModDocGov(codModDoc));
  return *it;
}

void TGeradorSintegra::Progresso(const QString& tipo, const QString& id) {
  if (progresso_) progresso_->MostraProgresso(tipo, id);
}

void TGeradorSintegra::Grava(const QString& tipo, const QString& linha, const QString& id, int largura) {
  if (linha.size() != largura)
    throw Exception(QStringLiteral("Registro %1%2 com %3 caracteres em vez de %4: o arquivo não foi gerado.")
                        .arg(tipo, id.isEmpty() ? QString() : QStringLiteral(" da nota ") + id)
                        .arg(linha.size())
                        .arg(largura));
  if (AntesDeGravar) AntesDeGravar(linha);
  const QByteArray bytes = os::ToCp1252(linha) + QByteArrayLiteral("\r\n");
  if (e_->arquivo->write(bytes) != bytes.size())
    throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Gravar, e_->arquivo->fileName(), *e_->arquivo));
  Progresso(tipo, id);
  if (progresso_ && progresso_->Parar()) throw Exception(QStringLiteral("Geração do arquivo cancelada."));
}

QString TGeradorSintegra::Gera() {
  ValidaFiltros(o_);
  ValidaGIM(dm_, o_);
  leiaute_ = VersaoLeiaute(o_.Fim);
  consultas_ = std::make_unique<TdmSintegra>(dm_);
  *e_ = Estado();
  contagens_.clear();
  avisos_.clear();
  parceirosPE_.clear();
  notasST88_.clear();
  inventarioPE_.clear();
  sequencial88PE_ = 0;
  // Every register reads the books as they were when the run began: a
  // generation of the books committed meanwhile never splits a note's
  // register 50 from its register 54.
  // (The restitution file rewrites its work table CB001 under the
  // table's own transaction, which must see the other runs' rows.)
  std::optional<db::ReadSnapshot> leitura;
  if (!o_.Restituicao88) leitura.emplace(dm_.dba);
  // The ROI file is named after the company and the moment; a name that
  // exists already (two runs in one second) is refused, never overwritten.
  const bool nomeROI = o_.ModoROI && o_.Arquivo.trimmed().isEmpty();
  const QString caminho =
      nomeROI ? QDir(o_.Pasta).filePath(NomeArquivoROI(CNPJEmpresa(), o_.Fim, o_.MomentoROI != 0 ? o_.MomentoROI : os::Now()))
              : CaminhoArquivo(o_);
  if (nomeROI && QFile::exists(caminho))
    throw Exception(QStringLiteral("O arquivo %1 já existe: gere o arquivo novamente.").arg(caminho));
  ValidaIdentificacaoEmpresa();
  // Written under a temporary name beside the final one; renamed only
  // when complete, discarded otherwise.
  QSaveFile arquivo(caminho);
  if (!arquivo.open(QIODevice::WriteOnly))
    throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Gravar, caminho, arquivo));
  e_->arquivo = &arquivo;
  try {
    GeraArquivo();
  } catch (...) {
    e_->arquivo = nullptr;
    arquivo.cancelWriting();
    throw;
  }
  e_->arquivo = nullptr;
  if (!o_.Restituicao88) ProcuraNotasFora();
  if (leitura) leitura->Commit();
  if (!arquivo.commit())
    throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Gravar, caminho, arquivo));
  // The run's notes beside the file; an older side file goes away.
  const QString erros = caminho + QStringLiteral(".erro");
  if (avisos_.isEmpty()) {
    QFile::remove(erros);
  } else {
    os::WriteTextLines(erros, avisos_);
  }
  return caminho;
}

void TGeradorSintegra::GeraArquivo() {
  QString cnpj, ie, uf;
  GeraRegistro10(cnpj, ie, uf);
  GeraRegistro11();
  if (o_.Restituicao88) {
    // The restitution file: the ST stock and a single register 90.
    contagens_[QStringLiteral("88")] = GeraRegistro88STES(cnpj, true);
    contagens_[QStringLiteral("88")] += GeraRegistro88STITNF(true);
    GravaRestituicaoCB001();
    Progresso(QStringLiteral("90"), QString());
    for (const QString& l : LinhasRegistro90(cnpj, ie, contagens_)) Grava(QStringLiteral("90"), l, QString(), 126);
    return;
  }
  contagens_[QStringLiteral("50")] = GeraRegistro50();
  // The ROI file has the returns where the state file has the IPI.
  if (o_.ModoROI)
    contagens_[QStringLiteral("52")] = GeraRegistro52();
  else
    contagens_[QStringLiteral("51")] = GeraRegistro51();
  contagens_[QStringLiteral("53")] = GeraRegistro53();
  const bool semItens = dm_.ParamLogico(QStringLiteral("SINTDESPITENS")) == QLatin1String("S");
  if (!semItens) contagens_[QStringLiteral("54")] = GeraRegistro54();
  if (o_.Reg55) contagens_[QStringLiteral("55")] = GeraRegistro55();
  if (!o_.ModoROI) {
    if (o_.ImpFiscal) {
      contagens_[QStringLiteral("60")] = GeraRegistros60();
      contagens_[QStringLiteral("61")] = GeraRegistro61();
    }
    if (o_.Reg61R) contagens_[QStringLiteral("61")] += GeraRegistro61R();
    contagens_[QStringLiteral("70")] = GeraRegistro70();
    contagens_[QStringLiteral("71")] = GeraRegistro71();
    if (o_.Reg74) contagens_[QStringLiteral("74")] = GeraRegistro74(cnpj, ie, uf);
    e_->adiadas.clear();
    if (o_.Reg85) contagens_[QStringLiteral("85")] = GeraRegistro85();
    if (o_.Reg86) contagens_[QStringLiteral("86")] = GeraRegistro86();
  }
  if (!semItens) contagens_[QStringLiteral("75")] = GeraRegistro75();
  for (const auto& [tipo, linha] : e_->adiadas) Grava(tipo, linha, QString(), 126);
  e_->adiadas.clear();
  if (!o_.ModoROI) {
    int& n88 = contagens_[QStringLiteral("88")];
    if (o_.Entradas && o_.Reg88SME) n88 += GeraRegistro88SM(QStringLiteral("E"), cnpj, false, uf, ie);
    if (o_.Saidas && o_.Reg88SMS)
      n88 += GeraRegistro88SM(QStringLiteral("S"), cnpj, contagens_[QStringLiteral("60")] > 0, uf, ie);
    if (o_.Reg88SP2) n88 += GeraRegistro88SP2(cnpj, ie, uf);
    if (o_.Reg88SP3) n88 += GeraRegistro88SP3();
    if (o_.Reg88SP4) n88 += GeraRegistro88SP4();
    if (o_.Reg88SP5) n88 += GeraRegistro88SP5();
    if (o_.Reg74 && o_.Reg88STES) n88 += GeraRegistro88STES(cnpj, false);
    if (o_.Reg88STITNF) n88 += GeraRegistro88STITNF(false);
    if (o_.Reg88EC) n88 += GeraRegistro88EC();
    if (o_.Reg88SF) n88 += GeraRegistro88SF();
    if (o_.Pernambuco88) {
      n88 += GeraRegistros881000();
      n88 += GeraRegistro881040();
      n88 += GeraRegistro881500();
      n88 += GeraRegistro887400();
      n88 += GeraRegistro8877();
    }
    if (o_.Paraiba88) {
      n88 += GeraRegistro8801();
      n88 += GeraRegistro8805();
      n88 += GeraRegistro8815();
      n88 += GeraRegistro8830();
    }
  }
  Progresso(QStringLiteral("90"), QString());
  if (o_.ModoROI) {
    Grava(QStringLiteral("90"), LinhaRegistro90ROI(cnpj, ie, contagens_), QString(), 126);
    return;
  }
  for (const QString& l : LinhasRegistro90(cnpj, ie, contagens_)) Grava(QStringLiteral("90"), l, QString(), 126);
}

int TGeradorSintegra::GeraRegistro10(QString& cnpj, QString& ie, QString& uf) {
  Progresso(QStringLiteral("10"), QString());
  const QVariantMap& emp = Empresa();
  cnpj = CNPJEmpresa();
  ie = InscricaoEmpresa(14);
  uf = conv::Texto(emp, "UF");
  const bool pe = EmpresaPE();
  QString convenio = QString::number(leiaute_ + 1);
  QString natureza = QString::number(o_.IdentNatureza + 1);
  const QString finalidades = o_.ModoROI ? QStringLiteral("1455") : QStringLiteral("1235");
  QString finalidade = finalidades.mid(o_.Finalidade < 0 || o_.Finalidade > 3 ? 0 : o_.Finalidade, 1);
  if (o_.ModoROI) convenio = natureza = QStringLiteral(" ");
  if (pe) {
    convenio = QStringLiteral("2");
    if (finalidade != QLatin1String("1") && finalidade != QLatin1String("2")) finalidade = QStringLiteral("2");
  }
  QString l = QStringLiteral("10") + cnpj + ie + AlinhaEsquerda(conv::Texto(emp, "RAZAOSOCIAL"), 35) +
              AlinhaEsquerda(conv::Texto(emp, "NOMECID"), 30) + AlinhaEsquerda(uf, 2) +
              ZerosEsquerda(SoNumerosPR(conv::Texto(emp, "FAX")), 10) + DataArquivo(o_.Inicio) +
              DataArquivo(o_.Fim) + convenio + natureza + finalidade;
  if (pe) l += QLatin1Char('1');
  Grava(QStringLiteral("10"), l, QString(), pe ? 127 : 126);
  return 1;
}

int TGeradorSintegra::GeraRegistro11() {
  using namespace sintegraArquivo;
  Progresso(QStringLiteral("11"), QString());
  const QVariantMap r = consultas_->Reg11(o_.Empresa);
  const QString numero = conv::Texto(r, "NUMERO");
  const QString cep = conv::Texto(r, "CEP");
  const QString numeroArq = numero.isEmpty() || numero.toUpper() == QLatin1String("S/N")
                                ? QStringLiteral("00000")
                                : IntToStrZero(InteiroDoEndereco(numero, "número"), 5);
  const QString cepArq = cep.isEmpty() ? QStringLiteral("00000000") : IntToStrZero(InteiroDoEndereco(cep, "CEP"), 8);
  const QString l = QStringLiteral("11") + AlinhaEsquerda(conv::Texto(r, "TIPO"), 5) + QLatin1Char(' ') +
                    AlinhaEsquerda(conv::Texto(r, "ENDERECO").left(28), 28) + numeroArq +
                    AlinhaEsquerda(conv::Texto(r, "COMPLEMENTO"), 22) + AlinhaEsquerda(conv::Texto(r, "BAIRRO"), 15) +
                    cepArq + AlinhaEsquerda(o_.Responsavel, 28) +
                    ZerosEsquerda(FormataTelefone(conv::Texto(r, "TELEFONE"), 13), 12);
  Grava(QStringLiteral("11"), l, QString(), 126);
  return 1;
}

}  // namespace sintegra
