#include "fiscal/efd/bloco0.h"

#include <algorithm>
#include <numeric>

#include "platform/Exception.h"

namespace efd {

namespace bloco0 {

QString Zeros(const QString& t, int n) { return t.trimmed().rightJustified(n, QLatin1Char('0'), true); }

QString Suframa(const QString& codigo) {
  if (codigo.trimmed().isEmpty()) return {};
  return codigo.leftJustified(9, QLatin1Char(' '), true);
}

QString Logradouro(const QString& tipo, const QString& nome) { return (tipo.trimmed() + ' ' + nome).trimmed(); }

bool Isento(const QString& t) { return t.toUpper().contains(QLatin1String("ISENTO")); }

QString Dia(const QDate& d) { return d.toString(QStringLiteral("ddMMyyyy")); }

// A state registration as the file takes it: its digits (the field holds
// at most 14); "ISENTO" stays as it is where the export model keeps it.
QString Inscricao(const QString& ie) {
  if (Isento(ie)) return ie.trimmed();
  return SoNumeros(ie).left(14);
}

// The fields of block 0's records that layout 006 requires (position in
// the line, REG being 1, and name).
struct Obrigatorio {
  int posicao;
  const char* nome;
};
const QHash<QString, QVector<Obrigatorio>>& Obrigatorios() {
  static const QHash<QString, QVector<Obrigatorio>> t{
      {QStringLiteral("0000"),
       {{2, "COD_VER"}, {3, "COD_FIN"}, {4, "DT_INI"}, {5, "DT_FIN"}, {6, "NOME"}, {9, "UF"}, {10, "IE"},
        {11, "COD_MUN"}, {14, "IND_PERFIL"}, {15, "IND_ATIV"}}},
      {QStringLiteral("0005"), {{2, "FANTASIA"}, {3, "CEP"}, {4, "END"}, {7, "BAIRRO"}}},
      {QStringLiteral("0015"), {{2, "UF_ST"}, {3, "IE_ST"}}},
      {QStringLiteral("0100"), {{2, "NOME"}, {3, "CPF"}, {4, "CRC"}}},
      {QStringLiteral("0150"), {{2, "COD_PART"}, {3, "NOME"}, {4, "COD_PAIS"}, {10, "END"}}},
      {QStringLiteral("0200"), {{2, "COD_ITEM"}, {3, "DESCR_ITEM"}, {7, "TIPO_ITEM"}}},
  };
  return t;
}

TabelaRegistro Tabela0150() {
  return TabelaRegistro(QStringLiteral("0150"),
                        {{"COD_PART", Forma::Texto, 60}, {"NOME", Forma::Texto, 100}, {"COD_PAIS", Forma::Codigo, 5},
                         {"CNPJ", Forma::Texto, 14}, {"CPF", Forma::Texto, 11}, {"IE", Forma::Texto, 16},
                         {"COD_MUN", Forma::Codigo, 7}, {"SUFRAMA", Forma::Texto, 9}, {"END", Forma::Texto, 50},
                         {"NUM", Forma::Texto, 10}, {"COMPL", Forma::Texto, 30}, {"BAIRRO", Forma::Texto, 40},
                         {"CHAVE", Forma::Inteiro}});
}

TabelaRegistro Tabela0175() {
  return TabelaRegistro(QStringLiteral("0175"),
                        {{"DT_ALT", Forma::Texto, 8}, {"NR_CAMPO", Forma::Texto, 2}, {"CONT_ANT", Forma::Texto, 100}});
}

TabelaRegistro Tabela0200() {
  return TabelaRegistro(QStringLiteral("0200"),
                        {{"COD_ITEM", Forma::Texto, 60}, {"DESCR_ITEM", Forma::Texto, 0}, {"COD_BARRA", Forma::Texto, 30},
                         {"COD_ANT_ITEM", Forma::Texto, 60}, {"UNID_INV", Forma::Texto, 6},
                         {"TIPO_ITEM", Forma::Codigo, 2}, {"COD_NCM", Forma::Texto, 8}, {"EX_IPI", Forma::Texto, 3},
                         {"COD_GEN", Forma::Codigo, 2}, {"COD_LST", Forma::Texto, 4}, {"ALIQ_ICMS", Forma::Valor, 2}});
}

TabelaRegistro Tabela0205(bool comCodigoAnterior) {
  return TabelaRegistro(QStringLiteral("0205"), {{"DESCR_ANT_ITEM", Forma::Texto, 80},
                                                 {"DT_INI", Forma::Texto, 8},
                                                 {"DT_FIM", Forma::Texto, 8},
                                                 {"COD_ANT_ITEM", Forma::Texto, 60, comCodigoAnterior}});
}

}  // namespace bloco0

int TipoItem(const QString& usoprod) {
  static const QString kUsos = QStringLiteral("RMEPV12CISO");
  if (usoprod.size() != 1) return 99;
  const int i = kUsos.indexOf(usoprod.at(0));
  return i < 0 ? 99 : i;
}

Bloco0::Bloco0(EscritorEFD& escritor, FonteBloco0& fonte, OpcoesBloco0 opcoes)
    : e_(escritor), f_(fonte), o_(std::move(opcoes)) {}

void Bloco0::Gera() {
  if (!e_.BlocoGerado(QStringLiteral("0")) || !e_.RegistroGerado(QStringLiteral("0000"))) return;
  e_.MostraRegistro(QStringLiteral("Bloco 0"));
  e_.IniciaBloco(QStringLiteral("0"));
  GravaRegistro0000();
  if (e_.RegistroGerado(QStringLiteral("0001"))) {
    e_.GravaAbertura(QStringLiteral("0001"), true);
    GravaRegistro0005();
    GravaRegistro0015();
    GravaRegistro0100();
    GravaRegistro0150();
    GravaRegistro0190();
    GravaRegistro0200();
    GravaRegistro0300();
    GravaRegistro0400();
    GravaRegistro0450();
    GravaRegistro0460();
    GravaRegistro0500();
    GravaRegistro0600();
  }
  e_.FechaBloco(QStringLiteral("0"));
}

void Bloco0::GravaRegistro0000() {
  using namespace bloco0;
  e_.MostraRegistro(QStringLiteral("0000"));
  empresa_ = f_.Empresa();
  const EmpresaEFD emp = empresa_.value_or(EmpresaEFD{});
  if (!empresa_) e_.GravaErro(0, 0, QString(), QStringLiteral("0000"), QStringLiteral("Empresa não encontrada."));
  const QString nome = emp.razaoSocialCompleta.trimmed().isEmpty() ? emp.razaoSocial : emp.razaoSocialCompleta;
  const QStringList campos{
      QStringLiteral("0000"),
      QString::number(CodigoVersao(e_.IndiceVersao())).rightJustified(3, QLatin1Char('0')),
      o_.codFin,
      Dia(o_.inicio),
      Dia(o_.fim),
      LimpaTexto(nome.trimmed()),
      Zeros(emp.cgc, 14).right(14),
      QString(),
      emp.uf,
      Inscricao(emp.inscEstad),
      QString::number(emp.codMunFis).rightJustified(7, QLatin1Char('0')),
      LimpaTexto(emp.inscMun.trimmed()),
      Suframa(emp.codSuframa),
      emp.perfil,
      emp.tipoAtividade};
  GravaLinhaConferida(QLatin1Char('|') + campos.join(QLatin1Char('|')) + QLatin1Char('|'),
                      QStringLiteral("Empresa"));
  e_.Conta(QStringLiteral("0000"), 1);
  e_.IncluiTotal9900(QStringLiteral("0000"), 1);
}

void Bloco0::GravaLinhaConferida(const QString& linha, const QString& origem) {
  e_.GravaLinhaBloco0(linha);
  if (e_.IndiceVersao() < 5) return;
  const QStringList campos = linha.split(QLatin1Char('|'));
  if (campos.size() < 2) return;
  const QString reg = campos.at(1);
  for (const bloco0::Obrigatorio& o : bloco0::Obrigatorios().value(reg))
    if (o.posicao >= campos.size() - 1 || campos.at(o.posicao).trimmed().isEmpty())
      e_.GravaErro(0, 0, origem, reg,
                   QStringLiteral("Campo obrigatório %1 em branco.").arg(QLatin1String(o.nome)));
}

void Bloco0::GravaRegistro0005() {
  using namespace bloco0;
  if (!e_.RegistroGerado(QStringLiteral("0005")) || !empresa_) return;
  e_.MostraRegistro(QStringLiteral("0005"));
  const EmpresaEFD& emp = *empresa_;
  const int v = e_.IndiceVersao();
  const QStringList campos{QStringLiteral("0005"),
                           LimpaTexto(emp.nomeFantasia.trimmed()),
                           Zeros(emp.cep, 8),
                           LimpaTexto(Logradouro(emp.tipoEnd, emp.nomeEnd)),
                           LimpaTexto(emp.numEnd.trimmed()),
                           LimpaTexto(emp.complemento.trimmed()),
                           LimpaTexto(emp.nomeBai.trimmed()),
                           FormataTelefone(emp.telefone, 13, v),
                           FormataTelefone(emp.fax, 13, v),
                           LimpaTexto(emp.email.trimmed())};
  GravaLinhaConferida(QLatin1Char('|') + campos.join(QLatin1Char('|')) + QLatin1Char('|'),
                      QStringLiteral("Empresa"));
  e_.Conta(QStringLiteral("0005"), 1);
  Linha9900(QStringLiteral("0005"));
}

void Bloco0::GravaRegistro0015() {
  if (!e_.RegistroGerado(QStringLiteral("0015")) || !empresa_) return;
  e_.MostraRegistro(QStringLiteral("0015"));
  for (const auto& [uf, inscricao] : empresa_->inscricoes) {
    if (uf == empresa_->uf) continue;
    GravaLinhaConferida(QStringLiteral("|0015|") + uf + QLatin1Char('|') + bloco0::Inscricao(inscricao) +
                            QLatin1Char('|'),
                        QStringLiteral("Empresa"));
    e_.Conta(QStringLiteral("0015"), 1);
  }
  Linha9900(QStringLiteral("0015"));
}

void Bloco0::GravaRegistro0100() {
  using namespace bloco0;
  if (!e_.RegistroGerado(QStringLiteral("0100"))) return;
  e_.MostraRegistro(QStringLiteral("0100"));
  const ContadorEFD c = f_.Contador().value_or(ContadorEFD{});
  QString cpf;
  if (!c.cpf.trimmed().isEmpty())
    cpf = Zeros(c.cpf, 11);
  else if (c.tipPessoa == QLatin1String("F"))
    cpf = Zeros(c.cgcCpf, 11);
  else
    throw Exception(QStringLiteral("CPF do contador deve ser informado."));
  const QString cnpj = c.tipPessoa == QLatin1String("J") ? Zeros(c.cgcCpf, 14) : QString();
  const int v = e_.IndiceVersao();
  const QStringList campos{QStringLiteral("0100"),
                           LimpaTexto(c.nome),
                           cpf,
                           LimpaTexto(c.crc.trimmed()),
                           cnpj,
                           Zeros(c.cep, 8),
                           LimpaTexto(Logradouro(c.tipoEnd, c.nomeEnd)),
                           LimpaTexto(c.numEnd.trimmed()),
                           LimpaTexto(c.complemento.trimmed()),
                           LimpaTexto(c.nomeBai.trimmed()),
                           FormataTelefone(c.telefone, 13, v),
                           FormataTelefone(c.fax, 13, v),
                           LimpaTexto(c.email.trimmed()),
                           QString::number(c.codMunFis).rightJustified(7, QLatin1Char('0'))};
  GravaLinhaConferida(QLatin1Char('|') + campos.join(QLatin1Char('|')) + QLatin1Char('|'),
                      QStringLiteral("Contador"));
  e_.Conta(QStringLiteral("0100"), 1);
  Linha9900(QStringLiteral("0100"));
}

void Bloco0::GravaRegistro0150() {
  using namespace bloco0;
  if (!e_.RegistroGerado(QStringLiteral("0150"))) return;
  e_.MostraRegistro(QStringLiteral("0150"));
  QVector<qint64> codigos = e_.Participantes();
  std::sort(codigos.begin(), codigos.end());
  for (const qint64 codparc : codigos) {
    const std::optional<ParceiroEFD> p = f_.Parceiro(codparc);
    if (!p) {
      e_.GravaErro(0, 0, QString(), QStringLiteral("0150"),
                   QStringLiteral("Parceiro %1 não encontrado.").arg(codparc));
      continue;
    }
    TabelaRegistro t = Tabela0150();
    t.Acrescenta();
    t.Define("CHAVE", codparc);
    t.Define("COD_PART", QString::number(codparc).rightJustified(9, QLatin1Char('0')));
    t.Define("NOME", p->razaoSocial.trimmed());
    t.Define("COD_PAIS", p->codPaisFis);
    t.Define("IE", QString());
    if (o_.codPaisBrasil != 0 && p->codPais != o_.codPaisBrasil) {
      t.Define("CNPJ", QString());
      t.Define("CPF", QString());
    } else if (p->tipPessoa != QLatin1String("F")) {
      t.Define("CNPJ", Zeros(p->cgcCpf, 14));
      t.Define("CPF", QString());
      const QString ie = p->identInscEstad.trimmed();
      t.Define("IE", (!o_.modeloExportacaoIsento && Isento(ie)) ? QString() : Inscricao(ie));
    } else {
      t.Define("CPF", Zeros(p->cgcCpf, 11));
      t.Define("CNPJ", QString());
      const QString ie = p->identInscEstad.trimmed();
      if (p->classificms == QLatin1String("P") && !Isento(ie)) t.Define("IE", Inscricao(ie));
    }
    t.Define("COD_MUN", p->codMunFis);
    t.Define("SUFRAMA", Suframa(p->codSuframa));
    t.Define("END", Logradouro(p->tipoEnd, p->nomeEnd));
    t.Define("NUM", p->numEnd.trimmed());
    t.Define("COMPL", p->complemento.trimmed());
    t.Define("BAIRRO", p->nomeBai.trimmed());
    GravaLinhaConferida(t.Linha(0), QStringLiteral("Parceiro %1").arg(codparc));
    e_.Conta(QStringLiteral("0150"), 1);
    e_.MostraRegistro(QStringLiteral("0150"), QString::number(codparc));
    if (e_.RegistroGerado(QStringLiteral("0175"))) {
      TabelaRegistro a = Tabela0175();
      MontaAlteracoes0175(*p, a);
      QVector<int> ordem(a.Linhas());
      std::iota(ordem.begin(), ordem.end(), 0);
      std::stable_sort(ordem.begin(), ordem.end(), [&](int x, int y) {
        return a.TextoDe(x, QStringLiteral("NR_CAMPO")) < a.TextoDe(y, QStringLiteral("NR_CAMPO"));
      });
      for (const int i : ordem) e_.GravaLinha(a, i);
      e_.Conta(QStringLiteral("0175"), a.Linhas());
    }
  }
  Linha9900(QStringLiteral("0150"));
  Linha9900(QStringLiteral("0175"));
}

void Bloco0::MontaAlteracoes0175(const ParceiroEFD& p, TabelaRegistro& t) {
  for (const AlteracaoEFD& a : f_.AlteracoesParceiro(p.codparc, o_.inicio, o_.fim)) {
    if (!a.anterior) continue;
    const QString& ant = *a.anterior;
    const QString& c = a.campo;
    if (c == QLatin1String("RAZAOSOCIAL"))
      IncluiAlteracao0175(t, a.dhacao, QStringLiteral("03"), ant);
    else if (c == QLatin1String("CGC_CPF"))
      IncluiAlteracao0175(t, a.dhacao, p.tipPessoa != QLatin1String("F") ? QStringLiteral("05") : QStringLiteral("06"),
                          ant);
    else if (c == QLatin1String("IDENTINSCESTAD"))
      IncluiAlteracao0175(t, a.dhacao, QStringLiteral("07"), ant);
    else if (c == QLatin1String("CODCID")) {
      const CidadeEFD anterior = f_.Cidade(ant.toLongLong()).value_or(CidadeEFD{});
      const CidadeEFD nova = f_.Cidade(a.conteudo.toLongLong()).value_or(CidadeEFD{});
      if (anterior.codPaisFis != nova.codPaisFis)
        IncluiAlteracao0175(t, a.dhacao, QStringLiteral("04"), QString::number(anterior.codPaisFis));
      IncluiAlteracao0175(t, a.dhacao, QStringLiteral("08"), QString::number(nova.codMunFis));
    } else if (c == QLatin1String("CODSUFRAMA"))
      IncluiAlteracao0175(t, a.dhacao, QStringLiteral("09"), ant);
    else if (c == QLatin1String("CODEND"))
      IncluiAlteracao0175(t, a.dhacao, QStringLiteral("10"), f_.Endereco(ant.toLongLong()).value_or(ant));
    else if (c == QLatin1String("NUMEND"))
      IncluiAlteracao0175(t, a.dhacao, QStringLiteral("11"), ant);
    else if (c == QLatin1String("COMPLEMENTO"))
      IncluiAlteracao0175(t, a.dhacao, QStringLiteral("12"), ant);
    else if (c == QLatin1String("CODBAI"))
      IncluiAlteracao0175(t, a.dhacao, QStringLiteral("13"), f_.Bairro(ant.toLongLong()).value_or(ant));
  }
}

void Bloco0::IncluiAlteracao0175(TabelaRegistro& t, const QDateTime& dh, const QString& campo,
                                 const QString& conteudo) {
  QString cont = conteudo.trimmed();
  if (bloco0::Isento(cont)) cont.clear();
  if (cont.isEmpty()) return;
  t.Acrescenta();
  t.Define("DT_ALT", bloco0::Dia(dh.date()));
  t.Define("NR_CAMPO", campo);
  t.Define("CONT_ANT", cont);
}

void Bloco0::GravaRegistro0190() {
  if (!e_.RegistroGerado(QStringLiteral("0190"))) return;
  e_.MostraRegistro(QStringLiteral("0190"));
  for (const EscritorEFD::Produto& p : e_.Produtos())
    if (const auto dados = f_.Produto(p.codprod)) e_.IncluiUnidade(dados->codvol);
  QStringList unidades = e_.Unidades();
  std::sort(unidades.begin(), unidades.end());
  TabelaRegistro t(QStringLiteral("0190"), {{"UNID", Forma::Texto, 6}, {"DESCR", Forma::Texto, 50}});
  for (const QString& u : unidades) {
    const std::optional<QString> descr = f_.Unidade(u);
    if (!descr) {
      e_.GravaErro(0, 0, QString(), QStringLiteral("0190"), QStringLiteral("Unidade %1 não encontrada.").arg(u));
      continue;
    }
    t.Acrescenta();
    t.Define("UNID", u);
    t.Define("DESCR", descr->trimmed());
  }
  e_.Conta(QStringLiteral("0190"), e_.GravaRegistros(t));
  Linha9900(QStringLiteral("0190"));
}

void Bloco0::GravaRegistro0200() {
  using namespace bloco0;
  if (!e_.RegistroGerado(QStringLiteral("0200"))) return;
  e_.MostraRegistro(QStringLiteral("0200"));
  QVector<EscritorEFD::Produto> produtos = e_.Produtos();
  std::stable_sort(produtos.begin(), produtos.end(),
                   [](const auto& a, const auto& b) { return a.codigoItem < b.codigoItem; });
  for (const EscritorEFD::Produto& item : produtos) {
    const std::optional<ProdutoEFD> p = f_.Produto(item.codprod);
    if (!p) {
      e_.GravaErro(0, 0, QString(), QStringLiteral("0200"),
                   QStringLiteral("Produto %1 não encontrado.").arg(item.codprod));
      continue;
    }
    TabelaRegistro t = Tabela0200();
    t.Acrescenta();
    t.Define("COD_ITEM", item.codigoItem);
    t.Define("DESCR_ITEM", p->descrprod.trimmed());
    if (p->tipGtinNfe == 1)
      t.Define("COD_BARRA", QString::number(p->codprod));
    else if (p->tipGtinNfe == 2)
      t.Define("COD_BARRA", p->referencia);
    else
      t.Define("COD_BARRA", QString());
    t.Define("COD_ANT_ITEM", QString());
    t.Define("UNID_INV", p->codvol);
    t.Define("TIPO_ITEM", qint64(TipoItem(p->usoprodEmpresa.isEmpty() ? p->usoprod : p->usoprodEmpresa)));
    t.Define("COD_NCM", p->ncm.isEmpty() ? p->codNcmIpi.trimmed().left(8) : p->ncm.left(8));
    // Without an exception code the field stays empty.
    const qint64 ex = p->codExNcmPro != 0 ? p->codExNcmPro : p->codExNcmIpi;
    t.Define("EX_IPI", ex != 0 ? QString::number(ex) : QString());
    if (p->codGenero) t.Define("COD_GEN", *p->codGenero);
    t.Define("COD_LST", QString(p->codLst).remove(QLatin1Char('.')).left(4));
    t.Define("ALIQ_ICMS", p->aliqEmpresa ? *p->aliqEmpresa
                          : p->aliqProduto ? *p->aliqProduto
                                           : f_.AliquotaConsumidor(*p));
    GravaLinhaConferida(t.Linha(0), QStringLiteral("Produto %1").arg(item.codprod));
    e_.Conta(QStringLiteral("0200"), 1);
    e_.MostraRegistro(QStringLiteral("0200"), QString::number(item.codprod));
    if (e_.RegistroGerado(QStringLiteral("0205"))) {
      if (const auto ant = f_.DescricaoAnterior(p->codprod, o_.inicio, o_.fim)) {
        TabelaRegistro r = Tabela0205(e_.IndiceVersao() > 1);
        r.Acrescenta();
        r.Define("DESCR_ANT_ITEM", ant->descricao);
        r.Define("DT_INI", Dia(ant->inicio.date()));
        r.Define("DT_FIM", Dia(ant->fim.date()));
        e_.GravaLinha(r, 0);
        e_.Conta(QStringLiteral("0205"), 1);
      }
    }
    if (e_.RegistroGerado(QStringLiteral("0206")) && p->codAnp != 0) {
      e_.GravaLinhaBloco0(QStringLiteral("|0206|") + QString::number(p->codAnp) + QLatin1Char('|'));
      e_.Conta(QStringLiteral("0206"), 1);
    }
  }
  for (const char* r : {"0200", "0205", "0206", "0220"}) Linha9900(QString::fromLatin1(r));
}

void Bloco0::GravaRegistro0300() {
  if (!e_.RegistroGerado(QStringLiteral("0300"))) return;
  e_.MostraRegistro(QStringLiteral("0300"));
  e_.DefineTabela(TabelaRegistro(QStringLiteral("0300"), {{"COD_IND_BEM", Forma::Texto, 60},
                                                          {"IDENT_MERC", Forma::Texto, 1},
                                                          {"DESCR_ITEM", Forma::Texto, 250},
                                                          {"COD_PRNC", Forma::Texto, 60},
                                                          {"COD_CTA", Forma::Texto, 60},
                                                          {"NR_PARC", Forma::Inteiro}}));
  e_.DefineTabela(TabelaRegistro(QStringLiteral("0305"), {{"COD_CCUS", Forma::Texto, 60},
                                                          {"FUNC", Forma::Texto, 250},
                                                          {"VIDA_UTIL", Forma::Texto, 3}}));
  QVector<EscritorEFD::Bem> bens = e_.Bens();
  std::stable_sort(bens.begin(), bens.end(), [](const auto& a, const auto& b) {
    return a.codprod != b.codprod ? a.codprod < b.codprod : a.codbem < b.codbem;
  });
  QSet<qint64> semConta;
  const auto texto = [](const QString& t) { return RemoveQuebrasLinha(t.left(250)).trimmed(); };
  for (const EscritorEFD::Bem& item : bens) {
    const std::optional<BemEFD> b = f_.Bem(item.codprod, item.codbem, o_.fim);
    if (!b) {
      e_.GravaErro(0, 0, QString(), QStringLiteral("0300"),
                   QStringLiteral("Bem %1 do produto %2 não encontrado.").arg(item.codbem).arg(item.codprod));
      continue;
    }
    TabelaRegistro& t = e_.Tabela(QStringLiteral("0300"));
    t.Acrescenta();
    t.Define("COD_IND_BEM", b->codbem);
    t.Define("IDENT_MERC", QStringLiteral("1"));
    QString descr = texto(b->descrbem.isEmpty() ? b->descrabrev : b->descrbem);
    t.Define("DESCR_ITEM", descr.isEmpty() ? QStringLiteral("IMOBILIZADO") : descr);
    t.Define("COD_PRNC", QString());
    t.Define("COD_CTA", b->ctactb);
    t.Define("NR_PARC", qint64(b->qtdMesesCiap));
    e_.IncluiConta(b->codctactb);
    if (b->codctactb == 0 && !semConta.contains(b->codprod)) {
      semConta.insert(b->codprod);
      e_.GravaErro(0, 0, QString(), QStringLiteral("0300"),
                   QStringLiteral("\"Conta contábil 1\" do Produto %1 não preenchida.").arg(b->codprod));
    }
    if (e_.RegistroGerado(QStringLiteral("0305"))) {
      TabelaRegistro& r = e_.Tabela(QStringLiteral("0305"));
      r.Acrescenta();
      r.Define("COD_CCUS", QString::number(b->codcencus));
      e_.IncluiCentroCusto(b->codcencus);
      QString func = RemoveQuebrasLinha(b->descrUtilBemPro).trimmed();
      if (func.isEmpty()) func = RemoveQuebrasLinha(b->descrUtilBem).trimmed();
      r.Define("FUNC", func.isEmpty() ? QStringLiteral("IMOBILIZADO") : func);
      r.Define("VIDA_UTIL", QString::number(b->vidaUtil));
    }
    e_.Conta(QStringLiteral("0300"), e_.EscreveReg0300());
    e_.Tabela(QStringLiteral("0300")).Esvazia();
    e_.Tabela(QStringLiteral("0305")).Esvazia();
  }
  Linha9900(QStringLiteral("0300"));
  Linha9900(QStringLiteral("0305"));
}

void Bloco0::GravaRegistro0400() {
  if (!e_.RegistroGerado(QStringLiteral("0400"))) return;
  e_.MostraRegistro(QStringLiteral("0400"));
  QVector<qint64> codigos = e_.Naturezas();
  std::sort(codigos.begin(), codigos.end());
  TabelaRegistro t(QStringLiteral("0400"), {{"COD_NAT", Forma::Texto, 10}, {"DESCR_NAT", Forma::Texto, 255}});
  for (const qint64 c : codigos) {
    const auto top = f_.Natureza(c, o_.fim.addDays(1));
    if (!top) {
      e_.GravaErro(0, 0, QString(), QStringLiteral("0400"),
                   QStringLiteral("Tipo de operação %1 não encontrado.").arg(c));
      continue;
    }
    t.Acrescenta();
    t.Define("COD_NAT", QString::number(c));
    t.Define("DESCR_NAT", top->second.trimmed().isEmpty() ? top->first : top->second);
  }
  e_.Conta(QStringLiteral("0400"), e_.GravaRegistros(t));
  Linha9900(QStringLiteral("0400"));
}

void Bloco0::GravaCodigos(const QString& reg, const QString& campoCodigo, const QVector<qint64>& codigos) {
  if (!e_.RegistroGerado(reg)) return;
  e_.MostraRegistro(reg);
  QStringList textos;
  for (const qint64 c : codigos) textos << QString::number(c);
  // Sorted as text: "10" before "9".
  std::sort(textos.begin(), textos.end());
  TabelaRegistro t(reg, {{campoCodigo, Forma::Texto, 10}, {"TXT", Forma::Texto, 255}});
  for (const QString& c : textos) {
    const std::optional<QString> obs = f_.Observacao(c.toLongLong());
    if (!obs) {
      e_.GravaErro(0, 0, QString(), reg, QStringLiteral("Observação %1 não encontrada.").arg(c));
      continue;
    }
    t.Acrescenta();
    t.Define(campoCodigo, c);
    t.Define("TXT", RemoveQuebrasLinha(*obs));
  }
  e_.Conta(reg, e_.GravaRegistros(t));
  Linha9900(reg);
}

void Bloco0::GravaRegistro0450() { GravaCodigos(QStringLiteral("0450"), QStringLiteral("COD_INF"), e_.Informacoes()); }

void Bloco0::GravaRegistro0460() { GravaCodigos(QStringLiteral("0460"), QStringLiteral("COD_OBS"), e_.Observacoes()); }

void Bloco0::GravaRegistro0500() {
  if (!e_.RegistroGerado(QStringLiteral("0500"))) return;
  e_.MostraRegistro(QStringLiteral("0500"));
  QVector<qint64> codigos = e_.Contas();
  std::sort(codigos.begin(), codigos.end());
  TabelaRegistro t(QStringLiteral("0500"), {{"DT_ALT", Forma::Texto, 8},
                                            {"COD_NAT_CC", Forma::Texto, 2},
                                            {"IND_CTA", Forma::Texto, 1},
                                            {"NIVEL", Forma::Inteiro},
                                            {"COD_CTA", Forma::Texto, 60},
                                            {"NOME_CTA", Forma::Texto, 60}});
  for (const qint64 c : codigos)
    for (const ContaEFD& k : f_.Conta(c, o_.inicio, o_.fim)) {
      t.Acrescenta();
      t.Define("DT_ALT", bloco0::Dia(k.dtIncAlt));
      t.Define("COD_NAT_CC", k.codGrupoCta);
      t.Define("IND_CTA", k.analitica == QLatin1String("S") ? QStringLiteral("A") : QStringLiteral("S"));
      t.Define("NIVEL", qint64(k.grau));
      t.Define("COD_CTA", k.ctactb);
      t.Define("NOME_CTA", k.descrcta);
    }
  e_.Conta(QStringLiteral("0500"), e_.GravaRegistros(t));
  Linha9900(QStringLiteral("0500"));
}

void Bloco0::GravaRegistro0600() {
  if (!e_.RegistroGerado(QStringLiteral("0600"))) return;
  e_.MostraRegistro(QStringLiteral("0600"));
  QVector<qint64> codigos = e_.CentrosCusto();
  std::sort(codigos.begin(), codigos.end());
  TabelaRegistro t(QStringLiteral("0600"),
                   {{"DT_ALT", Forma::Texto, 8}, {"COD_CCUS", Forma::Texto, 60}, {"CCUS", Forma::Texto, 60}});
  for (const qint64 c : codigos) {
    const auto cc = f_.CentroCusto(c, o_.inicio, o_.fim);
    if (!cc) {
      e_.GravaErro(0, 0, QString(), QStringLiteral("0600"),
                   QStringLiteral("Centro de resultado %1 não encontrado.").arg(c));
      continue;
    }
    t.Acrescenta();
    t.Define("DT_ALT", bloco0::Dia(cc->second));
    t.Define("COD_CCUS", QString::number(c));
    t.Define("CCUS", cc->first);
  }
  e_.Conta(QStringLiteral("0600"), e_.GravaRegistros(t));
  Linha9900(QStringLiteral("0600"));
}

}  // namespace efd
