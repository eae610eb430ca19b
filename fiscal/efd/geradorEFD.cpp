#include "fiscal/efd/geradorEFD.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/os/Codec.h"

namespace efd {

namespace geradorEFD {

// Linha de tempo: the label and the moment.
QString Momento(const QString& rotulo) {
  return rotulo + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// Opening and closing records of a block whose content steps come later:
// the opening record tells whether the block has data.
void BlocoSemConteudo(EscritorEFD& w, const QString& bloco, bool temDados) {
  w.MostraRegistro(QStringLiteral("Bloco ") + bloco);
  w.IniciaBloco(bloco);
  w.GravaAbertura(bloco + QStringLiteral("001"), temDados);
  w.FechaBloco(bloco);
}

void GravaRegistroH005(EscritorEFD& w, const OpcoesEFD& o) {
  if (!o.inventario.isValid()) return;
  w.MostraRegistro(QStringLiteral("H005"));
  // The inventory total comes from the inventory step; without it, zero.
  QString linha = QStringLiteral("|H005|") + o.inventario.toString(QStringLiteral("ddMMyyyy")) + QLatin1Char('|') +
                  FormataNumeroGeral(num::Decimal()) + QLatin1Char('|');
  if (w.IndiceVersao() > 4) linha += QStringLiteral("01|");
  w.GravaLinhaArquivo(linha);
  w.Conta(QStringLiteral("H005"), 1);
}

}  // namespace geradorEFD

QStringList UFsEFD() {
  return {" TODAS", "AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT",
          "PA",     "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
}

void ValidaFiltros(OpcoesEFD& o) {
  if (o.empresa.trimmed().isEmpty()) throw Exception(QStringLiteral("A empresa deve ser informada."));
  o.uf = o.uf.toUpper();
  if (o.uf.trimmed().isEmpty()) o.uf = QStringLiteral(" TODAS");
  if (!UFsEFD().contains(o.uf)) throw Exception(QStringLiteral("Informe uma UF válida na lista de UFs."));
  if (!o.inicio.isValid() || !o.fim.isValid() || o.inicio > o.fim ||
      o.fim > QDate(o.inicio.year(), o.inicio.month(), o.inicio.daysInMonth()))
    throw Exception(QStringLiteral("Período inválido."));
  o.pasta = o.pasta.trimmed();
  if (o.pasta.isEmpty()) throw Exception(QStringLiteral("O diretório deve ser informado."));
  o.arquivo = o.arquivo.trimmed();
  if (o.arquivo.isEmpty()) throw Exception(QStringLiteral("O arquivo deve ser informado."));
}

QString NomeArquivo(const OpcoesEFD& o, int codemp) {
  QString nome = o.arquivo;
  if (o.multiEmpresa) {
    const QString codigo = QString::number(codemp).rightJustified(3, QLatin1Char('0'));
    const int ponto = nome.lastIndexOf(QLatin1Char('.'));
    nome = ponto < 0 ? nome + codigo : nome.left(ponto) + codigo + nome.mid(ponto);
  }
  return QDir(o.pasta).filePath(nome);
}

QString MensagemSemConfiguracao(int codemp) {
  return QStringLiteral(
             "Não existem Blocos e/ou Registros configurados para a empresa: %1.\n"
             "Os blocos e os registros do arquivo de cada empresa ficam nas tabelas TGFEFB (blocos) e TGFEFR "
             "(registros), com GERARBLOCO e GERARREGISTRO = 'S'. Os dados iniciais (pasta dados-iniciais, arquivos "
             "20_TGFEFB.txt e 21_TGFEFR.txt) trazem os da empresa 1; para outra empresa, importe esses arquivos com o "
             "código dela em CODEMP.")
      .arg(codemp);
}

ConfiguracaoEFD CarregaConfiguracao(db::Connection& c, int codemp) {
  db::Catalogue& cat = c.Catalog();
  const QString tipoB = cat.ColumnExists(QStringLiteral("TGFEFB"), QStringLiteral("TIPO")) ? " AND TIPO = 0" : "";
  const QString tipoR = cat.ColumnExists(QStringLiteral("TGFEFR"), QStringLiteral("TIPO")) ? " AND TIPO = 0" : "";
  const conv::Binds binds{{QStringLiteral("E"), conv::Int(codemp)}};
  ConfiguracaoEFD cfg;
  for (const QVariantMap& l :
       conv::Linhas(c, "SELECT BLOCO FROM TGFEFB WHERE CODEMP = :E AND GERARBLOCO = 'S'" + tipoB + " ORDER BY BLOCO",
                    binds))
    cfg.blocos.insert(l.value(QStringLiteral("BLOCO")).toString().trimmed());
  for (const QVariantMap& l : conv::Linhas(c,
                                           "SELECT REGISTRO, GERARENTRADA, GERARSAIDA FROM TGFEFR WHERE CODEMP = :E "
                                           "AND GERARREGISTRO = 'S'" +
                                               tipoR + " ORDER BY BLOCO, REGISTRO",
                                           binds))
    cfg.registros.insert(l.value(QStringLiteral("REGISTRO")).toString().trimmed(),
                         ConfiguracaoEFD::Registro{l.value(QStringLiteral("GERARENTRADA")).toString() == "S",
                                                   l.value(QStringLiteral("GERARSAIDA")).toString() == "S"});
  return cfg;
}

ResultadoEFD GeraEmpresa(const ConfiguracaoEFD& cfg, FonteBloco0& fonte, const OpcoesEFD& o, int codemp,
                         std::function<void(const QString&, const QString&)> progresso,
                         std::function<void(EscritorEFD&)> documentos, FabricaBlocos blocos) {
  using namespace geradorEFD;
  ResultadoEFD r;
  if (cfg.blocos.isEmpty() || cfg.registros.isEmpty()) {
    r.mensagem = MensagemSemConfiguracao(codemp);
    return r;
  }
  // A configuration asking for G126 is refused as a whole, though block G
  // builds the instalments of January 2011: the company is asked to check
  // first whether the record applies to it.
  if (cfg.registros.contains(QStringLiteral("G126")))
    throw Exception(QStringLiteral(
        "Não preparado para geração do registro G126.\r\nCaso a geração desse registro se aplique a sua empresa "
        "entre em contato com a Tovrela!"));
  // The file identifies the company by CNPJ and state registration (0000):
  // without them it is refused before anything is written.
  const std::optional<EmpresaEFD> empresa = fonte.Empresa();
  auto vazio = [](const QString& t) { return t.trimmed().isEmpty(); };
  if (!empresa || vazio(empresa->cgc))
    throw Exception(QStringLiteral("A empresa %1 está sem CNPJ no cadastro de empresas: o arquivo não foi gerado.")
                        .arg(codemp));
  if (vazio(empresa->inscEstad))
    throw Exception(
        QStringLiteral("A empresa %1 está sem inscrição estadual no cadastro de empresas: o arquivo não foi gerado.")
            .arg(codemp));
  const QString caminho = NomeArquivo(o, codemp);
  // An earlier file of this name is not left to pass for this run's.
  QFile::remove(caminho);
  QFile::remove(caminho + QStringLiteral(".erro"));
  QStringList tempos;
  // The timing list is saved however the run ends: a run that stopped shows
  // in it the last step it began.
  struct GravaTempos {
    const OpcoesEFD& o;
    const QString& caminho;
    const QStringList& tempos;
    ~GravaTempos() {
      if (!o.tempos) return;
      const QFileInfo info(caminho);
      try {
        os::WriteTextLines(info.dir().filePath(QStringLiteral("tempos_") + info.fileName()), tempos);
      } catch (...) {
        // A diagnostic that cannot be written does not hide the run's own end.
      }
    }
  } gravaTempos{o, caminho, tempos};
  EscritorEFD w(cfg, IndiceVersao(o.inicio));
  w.DefineProgresso(std::move(progresso));
  if (o.usarTemporario) w.UsaArquivoTemporario(o.pasta);

  auto registro = [&](const char* reg) { return w.RegistroGerado(QString::fromLatin1(reg)); };
  tempos << Momento(QStringLiteral("Início Bloco C: "));
  const std::unique_ptr<BlocosDocumentos> conteudo = blocos ? blocos(w) : nullptr;
  for (const QString& b : {QStringLiteral("C"), QStringLiteral("D")}) {
    if (b == QLatin1String("D")) tempos << Momento(QStringLiteral("Início Bloco D: "));
    if (!w.BlocoGerado(b)) continue;
    if (conteudo)
      conteudo->GeraBloco(b);
    else
      BlocoSemConteudo(w, b, false);
  }
  tempos << Momento(QStringLiteral("Início Bloco E: "));
  // Block E always opens and closes; its records still ask the configuration.
  if (!conteudo || !w.BlocoGerado(QStringLiteral("E")) || !conteudo->GeraBlocoApuracao())
    BlocoSemConteudo(w, QStringLiteral("E"), registro("E100") || registro("E200") || registro("E500"));
  tempos << Momento(QStringLiteral("Início Bloco G: "));
  if (o.inicio >= QDate(2011, 1, 1) && w.BlocoGerado(QStringLiteral("G")) &&
      (!conteudo || !conteudo->GeraBlocoAtivos()))
    BlocoSemConteudo(w, QStringLiteral("G"), false);
  tempos << Momento(QStringLiteral("Início Bloco H: "));
  if (w.BlocoGerado(QStringLiteral("H")) && (!conteudo || !conteudo->GeraBlocoInventario())) {
    w.MostraRegistro(QStringLiteral("Bloco H"));
    w.IniciaBloco(QStringLiteral("H"));
    w.GravaAbertura(QStringLiteral("H001"), o.inventario.isValid() && registro("H005"));
    if (registro("H005")) {
      GravaRegistroH005(w, o);
      w.IncluiTotal9900(QStringLiteral("H005"), w.Contador(QStringLiteral("H005")));
    }
    w.FechaBloco(QStringLiteral("H"));
  }
  tempos << Momento(QStringLiteral("Início Bloco 1: "));
  if (w.BlocoGerado(QStringLiteral("1")) && (!conteudo || !conteudo->GeraBlocoOutrasInformacoes())) {
    // From layout 006 on the block has its 1010 ("N" for every answer here).
    w.MostraRegistro(QStringLiteral("Bloco 1"));
    w.IniciaBloco(QStringLiteral("1"));
    w.GravaAbertura(QStringLiteral("1001"), Exige1010(w));
    GravaRegistro1010(w, false, false, false);
    if (w.Contador(QStringLiteral("1010")) > 0)
      w.IncluiTotal9900(QStringLiteral("1010"), w.Contador(QStringLiteral("1010")));
    w.FechaBloco(QStringLiteral("1"));
  }
  if (documentos) documentos(w);
  tempos << Momento(QStringLiteral("Início Bloco 0: "));
  OpcoesBloco0 o0;
  o0.inicio = o.inicio;
  o0.fim = o.fim;
  o0.codFin = QString::number(o.finalidade);
  o0.codPaisBrasil = o.codPaisBrasil;
  o0.modeloExportacaoIsento = o.modeloExportacao;
  Bloco0(w, fonte, o0).Gera();
  tempos << Momento(QStringLiteral("Início Bloco 9: "));
  w.GeraBloco9();
  tempos << Momento(QStringLiteral("Início geração TXT: "));
  w.MostraRegistro(QStringLiteral("Gerando TXT"));
  w.GravaArquivo(caminho);
  tempos << Momento(QStringLiteral("Término geração TXT: "));
  r.arquivo = caminho;
  r.temErros = w.TemErros();
  return r;
}

}  // namespace efd
