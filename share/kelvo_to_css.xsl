<?xml version="1.0" encoding="UTF-8"?>
<!-- Turns a kelvo document back into a stylesheet whose conversion gives the
     same document again. Every text is written as the document holds it,
     with nothing around it: the converter keeps the text before a "{" and
     around a "," as it is. The line breaks are CR LF, which the converter
     removes, so they make the stylesheet readable without changing its
     document. Comments and nesting do not come back; neither does a line
     break inside a property name, which XML reads as a space. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text" encoding="UTF-8"/>
<xsl:template match="/">
  <xsl:for-each select="kelvo/style">
    <xsl:for-each select="selector">
      <xsl:if test="position() &gt; 1">,</xsl:if>
      <xsl:value-of select="."/>
    </xsl:for-each>
    <!-- A lone empty selector needs a blank, which the converter trims;
         nothing at all before the "{" gives no selector. -->
    <xsl:if test="count(selector) = 1 and selector = ''">
      <xsl:text> </xsl:text>
    </xsl:if>
    <xsl:text>{&#13;&#10;</xsl:text>
    <xsl:for-each select="property">
      <xsl:value-of select="@name"/>
      <xsl:text>:</xsl:text>
      <xsl:value-of select="."/>
      <xsl:text>;&#13;&#10;</xsl:text>
    </xsl:for-each>
    <xsl:text>}&#13;&#10;&#13;&#10;</xsl:text>
  </xsl:for-each>
</xsl:template>
</xsl:stylesheet>
